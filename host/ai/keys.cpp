/*
 * Resolves API keys per provider ID, first from environment variables and then from the secret
 * store under "apikey:" followed by the ID; it also writes keys to that store. Two variable names
 * are tried in order: one derived from the ID, then one from a fixed table of conventional names.
 * IDs and keys are trimmed everywhere, so " openai " and "openai" name the same key.
 */
#include "keys.h"

#include <map>

#include "ai/text.h"
#include "service/error.h"

namespace pavu {

namespace {
bool isAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

// For example "qwen-cn" gives "PAVU_API_KEY_QWEN_CN". UTF-8 continuation bytes (10xxxxxx) are
// skipped, so a two-byte character adds a single underscore.
std::string apiKeyEnvName(const std::string& providerId) {
    std::string out = "PAVU_API_KEY_";
    for (unsigned char c : providerId) {
        if (isAsciiAlnum(c))
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        else if ((c & 0xC0) != 0x80)  // one underscore per code point, not per byte
            out += '_';
    }
    return out;
}

std::string conventionalKeyEnvName(const std::string& providerId) {
    static const std::map<std::string, std::string> table = {
        {"openai", "OPENAI_API_KEY"},         {"anthropic", "ANTHROPIC_API_KEY"},
        {"deepseek", "DEEPSEEK_API_KEY"},     {"openrouter", "OPENROUTER_API_KEY"},
        {"siliconflow", "SILICONFLOW_API_KEY"}, {"google-gemini", "GEMINI_API_KEY"},
        {"moonshot", "MOONSHOT_API_KEY"},     {"zhipu", "ZHIPU_API_KEY"},
        {"qwen-cn", "DASHSCOPE_API_KEY"},     {"doubao", "ARK_API_KEY"},
        {"groq", "GROQ_API_KEY"},             {"xai", "XAI_API_KEY"},
        {"minimax-cn", "MINIMAX_API_KEY"},    {"stepfun", "STEPFUN_API_KEY"},
    };
    auto it = table.find(providerId);
    return it == table.end() ? std::string() : it->second;
}

std::string envAPIKeyName(const std::string& providerId, const EnvLookup& env) {
    std::string id = trimSpace(providerId);
    if (id.empty()) return {};
    // The derived name comes first, so it wins when both variables are set; an ID missing from the
    // table yields an empty conventional name, which is skipped.
    for (const std::string& name : {apiKeyEnvName(id), conventionalKeyEnvName(id)}) {
        if (name.empty()) continue;
        // A variable holding only whitespace counts as unset, so the next name or the store is
        // tried.
        if (auto v = env(name); v && !trimSpace(*v).empty()) return name;
    }
    return {};
}

std::string envAPIKeyFor(const std::string& providerId, const EnvLookup& env) {
    std::string name = envAPIKeyName(providerId, env);
    // The variable already found set is read again and trimmed.
    return name.empty() ? std::string() : trimSpace(env(name).value_or(""));
}

std::string getAPIKey(const std::string& providerId, SecretStore& store, const EnvLookup& env) {
    std::string id = trimSpace(providerId);
    if (id.empty()) return {};
    if (std::string key = envAPIKeyFor(id, env); !key.empty()) return key;
    try {
        // A stored key made only of whitespace gives empty text, the same as no key.
        if (auto stored = store.get("apikey:" + id)) return trimSpace(*stored);
    } catch (const std::exception&) {
        // A missing or broken store means there is no key.
    }
    return {};
}

void setAPIKey(const std::string& providerId, const std::string& key, SecretStore& store) {
    std::string id = trimSpace(providerId);
    if (id.empty()) throw Error("服务商 ID 不能为空");
    std::string name = "apikey:" + id;
    std::string value = trimSpace(key);
    // A blank key deletes the entry instead of storing an empty one.
    if (value.empty()) return store.remove(name);
    try {
        store.set(name, value);
    } catch (const Error& e) {
        // Without a working key store the environment is the way to give a key.
        std::string msg = e.what();
        // Only errors whose message contains "不可用" get the hint below; any other Error is rethrown
        // unchanged.
        if (msg.find("不可用") == std::string::npos) throw;
        std::string vars = apiKeyEnvName(id);
        if (std::string conv = conventionalKeyEnvName(id); !conv.empty()) vars += " 或 " + conv;
        // The hint names both variables, for "openai": PAVU_API_KEY_OPENAI 或 OPENAI_API_KEY.
        throw Error(msg + "。可以改用环境变量 " + vars + " 提供 Key，设置后重启 Pavu");
    }
}

}  // namespace pavu
