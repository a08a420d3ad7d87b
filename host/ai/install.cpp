/*
 * Registers the AI methods the page calls, each wrapped by guarded so that any exception leaves as
 * an Error whose text is valid UTF-8. complete is the shared path: it joins the proxy password
 * back in, then either runs a local agent for cli providers or fetches the API key and calls
 * completeHTTP. AIComplete can stream partial text to the page through progressEvents, which
 * throttles ai-progress events. AITest reports failure inside its result instead of throwing. The
 * key methods go through getAPIKey and envAPIKeyName, so a key from the environment is preferred
 * to a stored one.
 */
#include "install.h"

#include <chrono>
#include <memory>

#include "ai/agents.h"
#include "ai/keys.h"
#include "ai/providers.h"
#include "ai/text.h"
#include "settings/proxy_password.h"
#include "settings/settings.h"

namespace pavu {

namespace {

using Clock = std::chrono::steady_clock;

// The page is told of a growing answer at most this often.
constexpr std::chrono::milliseconds kProgressEvery{50};

int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const Json& objectArg(const Json& args, size_t index) {
    const Json& v = argAt(args, index);
    // Positions in the message count from one: index 0 is reported as "argument 1".
    if (!v.is_object()) throw Error("argument " + std::to_string(index + 1) + " must be an object");
    return v;
}

// A missing key or a non-string value gives empty text, so an absent system or user prompt becomes
// "".
std::string textOf(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Runs one completion: a local agent for cli engines, else the provider's protocol.
std::string complete(const AIDeps& deps, const AIProviderConfig& p, const std::string& system,
                     const std::string& user, int maxTokens, const CallContext& ctx,
                     const CompletionOptions& options = {}) {
    std::string proxy = proxyWithPassword(deps.proxy(), *deps.store);
    if (p.protocol == "cli" || p.id.starts_with("cli-")) {
        // An id "cli-x" runs agent kind "x"; a cli protocol with an unprefixed id uses the id
        // itself as the kind.
        std::string kind = p.id.starts_with("cli-") ? p.id.substr(4) : p.id;
        return runLocalAgent(kind, p.model, system, user, proxy, ctx, kAgentRunLimit, options.onText);
    }
    // The key is looked up only for HTTP providers; local agents never read it.
    std::string key = getAPIKey(p.id, *deps.store, deps.env);
    return completeHTTP(p, key, system, user, maxTokens, proxy, ctx, options);
}

// Sends the answer so far as the page event `ai-progress` ({"id", "text"}) for the call
// that named `id`: the first piece at once, then at most every kProgressEvery.
std::function<void(const std::string&)> progressEvents(Services* services, const std::string& id) {
    // Without a progress id no callback is made, and completion runs with a null onText.
    if (id.empty()) return nullptr;
    // Copies of the lambda share this time through the pointer; its default value means nothing
    // has been sent yet, so the first piece goes out at once.
    auto last = std::make_shared<Clock::time_point>();
    return [services, id, last](const std::string& text) {
        auto now = Clock::now();
        // For pieces at 0, 30 and 60 ms, the piece at 0 is sent, the one at 30 is dropped as under
        // 50 ms, and the one at 60 is sent. Dropped pieces are not sent later; the full text comes
        // back in AIComplete's result.
        if (*last != Clock::time_point() && now - *last < kProgressEvery) return;
        *last = now;
        if (Shell* shell = services->shell) shell->emitEvent("ai-progress", Json{{"id", id}, {"text", validUTF8(text)}});
    };
}

// Nothing that came from a service or a tool may break the JSON sent to the page.
Method guarded(Method m) {
    return [m = std::move(m)](CallContext& ctx, const Json& args) -> Json {
        try {
            return m(ctx, args);
        } catch (const std::exception& e) {
            // The message may hold bytes from a service or tool, so it is made valid UTF-8 before
            // it reaches the page's JSON.
            throw Error(validUTF8(e.what()));
        }
    };
}

}  // namespace

void installAI(Services& services) {
    // A store set on services takes precedence over the system credential store.
    SecretStore* store = services.secrets ? services.secrets : &systemSecretStore();
    // The proxy lambda reloads the settings on every call, so a changed proxy applies without
    // reinstalling.
    installAI(services, AIDeps{[] { return loadSettings().proxy; }, store, processEnv()});
}

void installAI(Services& services, const AIDeps& deps) {
    auto& m = services.methods;
    Services* sv = &services;

    m.add("AIComplete", guarded([deps, sv](CallContext& ctx, const Json& args) -> Json {
        auto start = Clock::now();
        const Json& req = objectArg(args, 0);
        AIProviderConfig p = providerFromJson(req.contains("provider") ? req["provider"] : Json());
        // The value is clamped to -1..2^30 before the int cast so it cannot overflow: 5000000000
        // becomes 1073741824. A missing or non-integer value gives 0.
        int maxTokens = req.contains("maxTokens") && req["maxTokens"].is_number_integer()
                            ? static_cast<int>(std::clamp<int64_t>(req["maxTokens"].get<int64_t>(), -1, 1 << 30))
                            : 0;
        CompletionOptions options;
        options.onText = progressEvents(sv, textOf(req, "progressId"));
        std::string text = complete(deps, p, textOf(req, "system"), textOf(req, "user"), maxTokens, ctx, options);
        return Json{{"text", validUTF8(text)}, {"latencyMs", msSince(start)}};
    }));

    m.add("AITest", guarded([deps](CallContext& ctx, const Json& args) -> Json {
        auto start = Clock::now();
        // ok stays false unless complete returns without throwing.
        Json out = {{"ok", false}};
        try {
            AIProviderConfig p = providerFromJson(objectArg(args, 0));
            CompletionOptions options;
            options.timeout = deps.testLimit;
            std::string reply = complete(deps, p, "Reply with one short word only.", "ping", 64, ctx, options);
            out["ok"] = true;
            // The reply is trimmed and cut to 36 by cutUTF8; an empty result leaves out the reply
            // field.
            if (std::string cut = validUTF8(cutUTF8(trimSpace(reply), 36)); !cut.empty()) out["reply"] = cut;
        } catch (const std::exception& e) {
            // Errors become the error field, so a failed test is a normal result rather than a
            // thrown error.
            if (std::string msg = validUTF8(e.what()); !msg.empty()) out["error"] = msg;
        }
        out["latencyMs"] = msSince(start);
        return out;
    }));

    m.add("ListProviderModels", guarded([deps](CallContext& ctx, const Json& args) -> Json {
        AIProviderConfig p = providerFromJson(objectArg(args, 0));
        std::string proxy = proxyWithPassword(deps.proxy(), *deps.store);
        Json out = Json::array();
        // An absent key is passed on as empty text; listProviderModels decides what that means.
        for (const auto& name : listProviderModels(getAPIKey(p.id, *deps.store, deps.env), proxy, p, ctx))
            out.push_back(validUTF8(name));
        return out;
    }));

    m.add("DetectAgents", guarded([](CallContext& ctx, const Json&) -> Json { return detectLocalAgents(ctx); }));

    m.add("HasAPIKey", guarded([deps](CallContext&, const Json& args) -> Json {
        const Json& id = argAt(args, 0);
        return id.is_string() && !getAPIKey(id.get<std::string>(), *deps.store, deps.env).empty();
    }));

    m.add("HasAPIKeys", guarded([deps](CallContext&, const Json& args) -> Json {
        Json out = Json::object();
        const Json& ids = argAt(args, 0);
        // Each id is looked up once; repeats and non-strings are skipped.
        if (ids.is_array())
            for (const auto& id : ids)
                if (id.is_string() && !out.contains(id.get<std::string>()))
                    out[id.get<std::string>()] = !getAPIKey(id.get<std::string>(), *deps.store, deps.env).empty();
        return out;
    }));

    // Which keys come from the environment, by the variable's name: the page shows them as
    // such and offers no removal it could not do.
    m.add("APIKeySources", guarded([deps](CallContext&, const Json& args) -> Json {
        Json out = Json::object();
        const Json& ids = argAt(args, 0);
        if (ids.is_array())
            for (const auto& id : ids)
                if (id.is_string())
                    if (std::string name = envAPIKeyName(id.get<std::string>(), deps.env); !name.empty())
                        out[id.get<std::string>()] = name;
        return out;
    }));

    m.add("SetAPIKey", guarded([deps](CallContext&, const Json& args) -> Json {
        // An empty or blank key removes the stored one, as setAPIKey does.
        setAPIKey(argString(args, 0), argString(args, 1), *deps.store);
        return nullptr;
    }));

    // The updater receives the proxy with its password joined back from the same store.
    services.syncUpdaterProxy = [store = deps.store](const std::string& setting) {
        setUpdaterProxy(proxyWithPassword(setting, *store));
    };
}

}  // namespace pavu
