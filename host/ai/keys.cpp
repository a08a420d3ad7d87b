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

std::string envAPIKeyFor(const std::string& providerId, const EnvLookup& env) {
    std::string id = trimSpace(providerId);
    if (id.empty()) return {};
    for (const std::string& name : {apiKeyEnvName(id), conventionalKeyEnvName(id)}) {
        if (name.empty()) continue;
        if (auto v = env(name)) {
            std::string key = trimSpace(*v);
            if (!key.empty()) return key;
        }
    }
    return {};
}

std::string getAPIKey(const std::string& providerId, SecretStore& store, const EnvLookup& env) {
    std::string id = trimSpace(providerId);
    if (id.empty()) return {};
    if (std::string key = envAPIKeyFor(id, env); !key.empty()) return key;
    try {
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
    if (value.empty())
        store.remove(name);
    else
        store.set(name, value);
}

}  // namespace pavu
