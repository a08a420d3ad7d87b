#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "service/call_context.h"
#include "service/error.h"
#include "service/json.h"

namespace pavu {

// One AI engine's configuration as the page holds it.
struct AIProviderConfig {
    std::string id;
    std::string name;
    std::string group;
    std::string protocol;
    std::string baseUrl;
    std::string model;
    std::vector<std::string> models;
    bool needsKey = false;
    std::string keyUrl;
};

// Reads the page's record; missing or mistyped members stay empty.
AIProviderConfig providerFromJson(const Json& j);
Json providerToJson(const AIProviderConfig& p);

inline constexpr int kDefaultMaxTokens = 2800;
inline constexpr const char* kAnthropicRoot = "https://api.anthropic.com";
inline constexpr const char* kHomePage = "https://pavu.verasi.ai";

std::string openaiChatURL(const std::string& baseUrl);
std::string openaiModelsURL(const std::string& baseUrl);
std::string anthropicBase(const std::string& baseUrl);
std::string anthropicMessagesURL(const std::string& baseUrl);
std::string anthropicModelsURL(const std::string& baseUrl);

// Text of an OpenAI-compatible `content`: a text, or the `text` of every object in a list.
std::string extractTextContent(const Json& content);
// The user-facing error for an HTTP status of 400 or more and its body.
Error formatHTTPError(long status, const std::string& body);

// Readers of a model service's answer body: the reply text (trimmed, never empty) or the
// sorted, distinct model ids. Throw pavu::Error with a user-facing message.
std::string openaiReplyText(const std::string& body);
std::string anthropicReplyText(const std::string& body);
std::vector<std::string> modelIdsFromReply(const std::string& body);

// How long a completion may wait and who sees its text grow. Answers are asked for as a
// stream; a service that refuses streaming is asked again for the whole answer at once.
struct CompletionOptions {
    std::chrono::milliseconds idle{std::chrono::seconds(120)};  // longest wait for more of the answer
    std::chrono::milliseconds timeout{0};                       // whole call; 0: no limit beyond `idle`
    std::function<void(const std::string& textSoFar)> onText;   // the answer so far, as it grows
};

// All of these throw pavu::Error with a user-facing message. Validation happens before
// any network activity; `ctx` ending aborts the request.
std::string completeHTTP(const AIProviderConfig& p, const std::string& apiKey, const std::string& system,
                         const std::string& user, int maxTokens, const std::string& proxy, const CallContext& ctx,
                         const CompletionOptions& options = {});
std::string completeOpenAI(const std::string& baseUrl, const std::string& apiKey, const std::string& model,
                           int maxTokens, const std::string& system, const std::string& user,
                           const std::string& proxy, const CallContext& ctx, const CompletionOptions& options = {});
std::string completeAnthropic(const std::string& baseUrl, const std::string& apiKey, const std::string& model,
                              int maxTokens, const std::string& system, const std::string& user,
                              const std::string& proxy, const CallContext& ctx, const CompletionOptions& options = {});
std::vector<std::string> listProviderModels(const std::string& apiKey, const std::string& proxy,
                                            const AIProviderConfig& p, const CallContext& ctx);

}  // namespace pavu
