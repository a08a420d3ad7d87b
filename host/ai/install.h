#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "platform/proxy.h"
#include "platform/secrets.h"
#include "service/services.h"

namespace pavu {

// The connection test is a short question: it gets a short limit.
inline constexpr std::chrono::milliseconds kAITestLimit{20000};

// What the AI methods read from outside: the proxy setting (read afresh for every call;
// its password is joined back from the store), the credential store and the environment.
struct AIDeps {
    std::function<std::string()> proxy;
    SecretStore* store = nullptr;
    EnvLookup env;
    std::chrono::milliseconds testLimit = kAITestLimit;
};

// Adds AIComplete, AITest, ListProviderModels, DetectAgents, HasAPIKey, HasAPIKeys and
// SetAPIKey to `services.methods` and sets `services.syncUpdaterProxy`. Without `deps` the
// methods use the settings file, the system credential store and the process environment.
void installAI(Services& services);
void installAI(Services& services, const AIDeps& deps);

}  // namespace pavu
