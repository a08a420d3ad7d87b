#pragma once
#include <string>

#include "platform/proxy.h"
#include "platform/secrets.h"

namespace pavu {

// "PAVU_API_KEY_" + the id in upper case, each code point that is not an ASCII letter or
// digit turned into one underscore.
std::string apiKeyEnvName(const std::string& providerId);
// The provider's conventional variable ("DEEPSEEK_API_KEY"), or empty.
std::string conventionalKeyEnvName(const std::string& providerId);

// The variable that provides the key from the environment, or empty.
std::string envAPIKeyName(const std::string& providerId, const EnvLookup& env = processEnv());
// The key from the environment (trimmed), or empty.
std::string envAPIKeyFor(const std::string& providerId, const EnvLookup& env = processEnv());
// Environment first, then the credential store; empty when there is none. Never fails.
std::string getAPIKey(const std::string& providerId, SecretStore& store = systemSecretStore(),
                      const EnvLookup& env = processEnv());
// Stores the trimmed key under "apikey:" + id; an empty key removes the entry.
// Throws pavu::Error.
void setAPIKey(const std::string& providerId, const std::string& key, SecretStore& store = systemSecretStore());

}  // namespace pavu
