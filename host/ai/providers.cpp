/*
 * Builds and sends chat-completion and model-list requests for OpenAI-compatible and
 * Anthropic-protocol services, and turns their answers into text or user-facing pavu::Error
 * messages. completeHTTP checks a provider config and hands off to completeOpenAI or
 * completeAnthropic. Those build the JSON body and headers and pass them to complete(), which asks
 * for an event stream, feeds chunks to EventStreamText, reports the growing text, and sends again
 * without streaming when the status shows a refusal. Error statuses go through checkStatus and
 * formatHTTPError, which take a JSON error message or reduce an HTML or text body to one line. The
 * URL helpers turn the user's base URL into chat, messages and models endpoints.
 */
#include "providers.h"

#include <algorithm>
#include <set>

#include "ai/event_stream.h"
#include "ai/http.h"
#include "ai/text.h"
#include "service/json_reader.h"

namespace pavu {

namespace {

// Model listing gets a fixed 25-second limit; completion limits come from CompletionOptions
// instead.
constexpr std::chrono::seconds kModelsTimeout{25};
// 4 MiB cap, applied both to the bytes of an unstreamed body and to the text gathered from a
// stream; the error thrown in complete() quotes this figure.
constexpr size_t kCompleteCap = 4u << 20;
// A stream's framing is several times its text: its bytes get a wider cap of their own.
constexpr size_t kStreamBytesCap = 4 * kCompleteCap;
// Model-list answers are read up to 2 MiB, through the request's readCap.
constexpr size_t kModelsCap = 2u << 20;
// When the base URL contains this domain, completeOpenAI adds the referer and title headers.
constexpr const char* kOpenRouterDomain = "openrouter.ai";

// Returns empty when `j` is not an object, when the member is absent, or when it is not a string;
// a number is not converted.
std::string textMember(const Json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string trimBase(const std::string& baseUrl) {
    std::string s = trimSpace(baseUrl);
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

std::string withSuffix(std::string s, const std::string& suffix) {
    if (!s.ends_with(suffix)) s += suffix;
    return s;
}

// Both suffix helpers act at most once, so a URL that already has the suffix, or lacks it, is
// never doubled or cut twice.
std::string withoutSuffix(std::string s, const std::string& suffix) {
    if (s.ends_with(suffix)) s.resize(s.size() - suffix.size());
    return s;
}

// The answer comes from a server we do not control: nesting is limited like any outside JSON.
Json parseBody(const std::string& body, const char* failure) {
    // parseJson reports bad input as a discarded value rather than by throwing; that value becomes
    // the `failure` prefix plus a not-JSON message.
    Json j = parseJson(body);
    if (j.is_discarded()) throw Error(std::string(failure) + "返回内容不是可读的 JSON");
    return j;
}

// Only transport failures are turned into pavu::Error here. The status is left unchecked, so
// complete() can look for a refusal of streaming first.
HttpResponse sendOnce(const HttpRequest& req, const CallContext& ctx, const char* transportFailure) {
    try {
        return sendHTTP(req, ctx);
    } catch (const TransportError& e) {
        throw Error(std::string(transportFailure) + e.what());
    }
}

// Redirects and error statuses as the user's message; `body` is what the answer said.
void checkStatus(const HttpResponse& resp, const std::string& body) {
    // Redirects are reported, never followed, so the key in the headers is not sent to another
    // address. The Location is named when the response carried one.
    if (resp.status >= 300 && resp.status < 400)
        throw Error("接口地址被重定向到 " + (resp.location.empty() ? std::string("其他地址") : resp.location) +
                    "，为保护 API Key 不会跟随，请直接填写正确的接口地址");
    // Statuses below 300 pass silently.
    if (resp.status >= 400) throw formatHTTPError(resp.status, body);
}

// For unstreamed requests, where the body to judge is the response's own body.
HttpResponse send(const HttpRequest& req, const CallContext& ctx, const char* transportFailure) {
    HttpResponse resp = sendOnce(req, ctx, transportFailure);
    checkStatus(resp, resp.body);
    return resp;
}

// Statuses with which a service may turn down `stream: true`; it is then asked again
// for the whole answer.
bool refusesStreaming(long status) {
    // Any other error status is reported as it is, with no second attempt.
    return status == 400 || status == 405 || status == 406 || status == 415 || status == 422 || status == 501;
}

using ReplyReader = std::string (*)(const std::string& body);

// Sends a completion asking for a stream (the body carries `stream: true`); falls back
// to the whole answer when the service refuses or ignores the stream.
std::string complete(HttpRequest req, Json body, bool anthropic, const CompletionOptions& o, const CallContext& ctx,
                     const char* transportFailure, ReplyReader readWhole, const char* emptyReply) {
    // The limits are set before `req` is copied into the retry, so they hold for both attempts.
    req.timeout = o.timeout;
    req.idleLimit = o.idle;
    req.readCap = kCompleteCap;

    // The parser is told which protocol the stream uses.
    EventStreamText stream(anthropic);
    std::string raw;  // the answer when it is not a stream
    // `decided` and `streaming` are fixed by the first chunk. `capped` records that the callback
    // stopped the read because of size.
    bool decided = false, streaming = false, capped = false;
    size_t streamBytes = 0;
    // Returning false from this callback stops the read.
    req.onData = [&](long status, std::string_view type, std::string_view chunk) {
        if (!decided) {
            decided = true;
            // An error status is never treated as a stream, so its body lands in `raw`, where
            // checkStatus reads it.
            streaming = status < 300 && EventStreamText::looksLikeStream(type, chunk);
        }
        if (!streaming) {
            // Only the room left is appended. With `raw` 10 bytes short of the cap, a 100-byte
            // chunk adds 10 bytes and returns false, ending the read at exactly 4 MiB.
            raw.append(chunk.substr(0, kCompleteCap - raw.size()));
            return raw.size() < kCompleteCap;
        }
        streamBytes += chunk.size();
        bool grew = stream.feed(chunk);
        // Two separate limits: more than 4 MiB of text, or more than 16 MiB of stream bytes.
        if (stream.text().size() > kCompleteCap || streamBytes > kStreamBytesCap) {
            capped = true;
            return false;
        }
        // Viewers are called only when feed() reports growth, and each call gets the whole text so
        // far.
        if (grew && o.onText) {
            try {
                o.onText(stream.text());
            } catch (const std::exception&) {
                // a viewer that fails does not end the answer
            }
        }
        return true;
    };
    // The flag goes on the local copy of the body, so the retry can erase it.
    body["stream"] = true;
    // With the replace handler, invalid UTF-8 in the prompt is substituted rather than thrown.
    req.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    HttpResponse resp = sendOnce(req, ctx, transportFailure);

    // This is checked before checkStatus. The second request sends no stream flag, clears onData
    // so the answer fills resp.body, and has its own status checked by send().
    if (refusesStreaming(resp.status)) {
        body.erase("stream");
        req.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
        req.onData = nullptr;
        return readWhole(send(req, ctx, transportFailure).body);
    }
    // `raw` holds the unstreamed body, such as an error page or a JSON error. A stream always has
    // a status below 300 and passes.
    checkStatus(resp, raw);
    // The service ignored `stream: true` and answered whole, so the protocol's reader parses it.
    if (!streaming) return readWhole(raw);
    if (capped) throw Error("模型回答超过 4 MiB 上限，已停止接收；请减少页数或缩短要求后重试");
    // The stream is ended before its error and text are read.
    stream.finish();
    // An error event inside the stream is thrown even though the status was a success.
    if (!stream.error().empty()) throw Error("模型服务返回错误：" + stream.error());
    std::string text = trimSpace(stream.text());
    if (text.empty()) throw Error(emptyReply);
    return text;
}

// Only ASCII bytes change, so every byte keeps its offset. htmlElementText depends on this to find
// tags in `lower` and cut `html` at the same positions.
std::string lowerASCII(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The text between <tag ...> and </tag> in an HTML page, white space runs folded.
std::string htmlElementText(const std::string& html, const std::string& lower, const std::string& tag) {
    // Searching the lowercased copy makes tag names match in any case.
    size_t open = lower.find("<" + tag);
    if (open == std::string::npos) return {};
    size_t start = lower.find('>', open);
    // `end` stays npos when no '>' follows the opening tag, and nothing is returned.
    size_t end = start == std::string::npos ? start : lower.find("</" + tag, start);
    if (end == std::string::npos) return {};
    std::string out;
    bool inTag = false;
    // Nested tags are dropped; newlines, carriage returns and tabs become spaces.
    for (char c : html.substr(start + 1, end - start - 1)) {
        if (c == '<') inTag = true;
        else if (c == '>') inTag = false;
        else if (!inTag) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    // Space runs fold into one after trimming: " 502\n\n Bad  Gateway " gives "502 Bad Gateway".
    std::string folded;
    for (char c : trimSpace(out))
        if (!(c == ' ' && !folded.empty() && folded.back() == ' ')) folded += c;
    return folded;
}

// Used when the body says nothing; 500, 502, 503 and 504 get their own phrase and every other
// status gets a generic one.
std::string statusText(long status) {
    switch (status) {
        case 500: return "服务器内部错误";
        case 502: return "网关错误 (Bad Gateway)";
        case 503: return "服务暂不可用 (Service Unavailable)";
        case 504: return "网关超时 (Gateway Timeout)";
        default: return "服务没有说明原因";
    }
}

// What a body that is not a JSON error says: an HTML page by its title or heading, plain
// text as it is (cut at 220 bytes), nothing by the status.
std::string plainDetail(long status, const std::string& body) {
    std::string text = trimSpace(body);
    // Only the first 64 KiB is lowercased and searched. `text` and `lower` share that prefix, so
    // offsets found in `lower` are valid in `text`.
    std::string lower = lowerASCII(text.substr(0, 64 * 1024));
    // Counts as HTML when it starts with '<' or contains "<html" within that prefix.
    if (lower.starts_with("<") || lower.find("<html") != std::string::npos) {
        std::string said = htmlElementText(text, lower, "title");
        if (said.empty()) said = htmlElementText(text, lower, "h1");
        // The title is preferred and h1 is the fallback. The result is cut to 120 bytes.
        return said.empty() ? statusText(status) : cutWithEllipsis(said, 120);
    }
    return text.empty() ? statusText(status) : cutWithEllipsis(text, 220);
}

}  // namespace

// Only string elements of "models" are kept, in order. needsKey stays false unless the member is a
// boolean.
AIProviderConfig providerFromJson(const Json& j) {
    AIProviderConfig p;
    p.id = textMember(j, "id");
    p.name = textMember(j, "name");
    p.group = textMember(j, "group");
    p.protocol = textMember(j, "protocol");
    p.baseUrl = textMember(j, "baseUrl");
    p.model = textMember(j, "model");
    if (j.is_object() && j.contains("models") && j["models"].is_array())
        for (const auto& m : j["models"])
            if (m.is_string()) p.models.push_back(m.get<std::string>());
    if (j.is_object() && j.contains("needsKey") && j["needsKey"].is_boolean()) p.needsKey = j["needsKey"].get<bool>();
    p.keyUrl = textMember(j, "keyUrl");
    return p;
}

// "models" and "keyUrl" are left out when empty and needsKey is always written, so
// providerFromJson reads back the same config.
Json providerToJson(const AIProviderConfig& p) {
    Json j = {{"id", p.id}, {"name", p.name}, {"group", p.group}, {"protocol", p.protocol},
              {"baseUrl", p.baseUrl}, {"model", p.model}};
    if (!p.models.empty()) j["models"] = p.models;
    j["needsKey"] = p.needsKey;
    if (!p.keyUrl.empty()) j["keyUrl"] = p.keyUrl;
    return j;
}

std::string openaiChatURL(const std::string& baseUrl) { return withSuffix(trimBase(baseUrl), "/chat/completions"); }

std::string openaiModelsURL(const std::string& baseUrl) {
    return withSuffix(withoutSuffix(trimBase(baseUrl), "/chat/completions"), "/models");
}

// An empty base falls back to kAnthropicRoot.
std::string anthropicBase(const std::string& baseUrl) {
    std::string s = trimBase(baseUrl);
    return s.empty() ? kAnthropicRoot : s;
}

// The root becomes root + "/v1/messages", ".../v1" becomes ".../v1/messages", and a URL already
// ending in "/messages" is kept.
std::string anthropicMessagesURL(const std::string& baseUrl) {
    std::string s = anthropicBase(baseUrl);
    if (s.ends_with("/messages")) return s;
    return s.ends_with("/v1") ? s + "/messages" : s + "/v1/messages";
}

// "/messages" is removed first, so ".../v1/messages" gives ".../v1/models".
std::string anthropicModelsURL(const std::string& baseUrl) {
    std::string s = withoutSuffix(anthropicBase(baseUrl), "/messages");
    if (s.ends_with("/models")) return s;
    return s.ends_with("/v1") ? s + "/models" : s + "/v1/models";
}

// Any other type, null included, gives empty text. List parts without a string "text" add nothing.
std::string extractTextContent(const Json& content) {
    if (content.is_string()) return content.get<std::string>();
    std::string out;
    if (content.is_array())
        for (const auto& part : content) out += textMember(part, "text");
    return out;
}

Error formatHTTPError(long status, const std::string& body) {
    std::string detail;
    // Text that is not JSON parses as discarded, which is neither array nor object, so `detail`
    // stays empty and plainDetail is used.
    Json j = parseJson(body);
    if (j.is_array() && !j.empty()) j = j.front();  // some services wrap the error in a list
    if (j.is_object()) {
        auto err = j.find("error");
        // Lookup order: "error" as a string, then error.message, then a top-level "message", then
        // "detail".
        if (err != j.end()) detail = err->is_string() ? err->get<std::string>() : textMember(*err, "message");
        if (detail.empty()) detail = textMember(j, "message");
        if (detail.empty()) detail = textMember(j, "detail");
    }
    // The service's own message is kept whole within reason; any other body is reduced to what it says.
    detail = detail.empty() ? plainDetail(status, body) : cutWithEllipsis(trimSpace(detail), 4000);
    std::string msg;
    // 401 and 403 share the key message. Statuses of 500 and above also get advice to retry.
    switch (status) {
        case 401:
        case 403: msg = "API Key 无效或无权限：" + detail; break;
        case 404: msg = "模型或接口地址不存在：" + detail; break;
        case 429: msg = "请求太频繁或额度不足：" + detail; break;
        default:
            msg = "模型服务返回错误 (" + std::to_string(status) + ")：" + detail;
            if (status >= 500) msg += "。服务暂时出了问题，请稍后重试或换一个模型";
    }
    return Error(msg);
}

std::string completeHTTP(const AIProviderConfig& p, const std::string& apiKey, const std::string& system,
                         const std::string& user, int maxTokens, const std::string& proxy, const CallContext& ctx,
                         const CompletionOptions& options) {
    // The model name is sent trimmed, while the key is passed on as given.
    std::string model = trimSpace(p.model);
    if (model.empty()) throw Error("请先选择或填写模型名称");
    if (p.needsKey && trimSpace(apiKey).empty()) throw Error("请先为「" + p.name + "」配置 API Key");
    bool anthropic = p.protocol == "anthropic";
    // The Anthropic protocol may leave the base empty, since anthropicBase supplies the root; the
    // other protocol needs one.
    if (!anthropic && trimSpace(p.baseUrl).empty()) throw Error("请先填写接口地址 (Base URL)");
    // A zero or negative limit becomes kDefaultMaxTokens (2800).
    if (maxTokens <= 0) maxTokens = kDefaultMaxTokens;
    return anthropic ? completeAnthropic(p.baseUrl, apiKey, model, maxTokens, system, user, proxy, ctx, options)
                     : completeOpenAI(p.baseUrl, apiKey, model, maxTokens, system, user, proxy, ctx, options);
}

std::string completeOpenAI(const std::string& baseUrl, const std::string& apiKey, const std::string& model,
                           int maxTokens, const std::string& system, const std::string& user,
                           const std::string& proxy, const CallContext& ctx, const CompletionOptions& options) {
    Json messages = Json::array();
    // A blank system prompt is left out. Anthropic takes a non-blank one as a top-level "system"
    // instead.
    if (!trimSpace(system).empty()) messages.push_back({{"role", "system"}, {"content", system}});
    messages.push_back({{"role", "user"}, {"content", user}});
    Json body = {{"model", model}, {"messages", messages}, {"max_tokens", maxTokens}};

    HttpRequest req;
    req.method = "POST";
    req.url = openaiChatURL(baseUrl);
    req.headers = {"Content-Type: application/json"};
    // An empty key sends no Authorization header, for services that need none.
    if (!apiKey.empty()) req.headers.push_back("Authorization: Bearer " + apiKey);
    if (baseUrl.find(kOpenRouterDomain) != std::string::npos) {
        req.headers.push_back(std::string("HTTP-Referer: ") + kHomePage);
        req.headers.push_back("X-Title: Pavu");
    }
    req.proxy = proxy;
    return complete(req, body, false, options, ctx, "请求模型服务失败：", openaiReplyText, "模型返回了空内容，请重试或换一个模型");
}

std::string openaiReplyText(const std::string& body) {
    Json reply = parseBody(body, "解析模型返回失败：");
    // `choices` must be a non-empty array, and only the first choice is read.
    const Json* choices = reply.is_object() && reply.contains("choices") ? &reply["choices"] : nullptr;
    if (!choices || !choices->is_array() || choices->empty()) throw Error("模型没有返回内容");
    const Json& first = (*choices)[0];
    // `content` stays null when message or content is missing, which gives empty text and the
    // empty-reply error.
    Json content;
    if (first.is_object() && first.contains("message") && first["message"].is_object() &&
        first["message"].contains("content"))
        content = first["message"]["content"];
    std::string text = trimSpace(extractTextContent(content));
    if (text.empty()) throw Error("模型返回了空内容，请重试或换一个模型");
    return text;
}

std::string completeAnthropic(const std::string& baseUrl, const std::string& apiKey, const std::string& model,
                              int maxTokens, const std::string& system, const std::string& user,
                              const std::string& proxy, const CallContext& ctx, const CompletionOptions& options) {
    Json body = {{"model", model},
                 {"max_tokens", maxTokens},
                 {"messages", Json::array({{{"role", "user"}, {"content", user}}})}};
    if (!trimSpace(system).empty()) body["system"] = system;

    HttpRequest req;
    req.method = "POST";
    req.url = anthropicMessagesURL(baseUrl);
    // The same fixed version header is sent when listing models.
    req.headers = {"Content-Type: application/json", "anthropic-version: 2023-06-01"};
    if (!apiKey.empty()) req.headers.push_back("x-api-key: " + apiKey);
    req.proxy = proxy;
    return complete(req, body, true, options, ctx, "请求 Claude 服务失败：", anthropicReplyText, "Claude 没有返回文本内容");
}

std::string anthropicReplyText(const std::string& body) {
    Json reply = parseBody(body, "解析 Claude 返回失败：");
    std::string text;
    // Only blocks whose type is "text" are joined; other block types are skipped.
    if (reply.is_object() && reply.contains("content") && reply["content"].is_array())
        for (const auto& block : reply["content"])
            if (textMember(block, "type") == "text") text += textMember(block, "text");
    text = trimSpace(text);
    if (text.empty()) throw Error("Claude 没有返回文本内容");
    return text;
}

std::vector<std::string> listProviderModels(const std::string& apiKey, const std::string& proxy,
                                            const AIProviderConfig& p, const CallContext& ctx) {
    bool anthropic = p.protocol == "anthropic";
    // Same order as completions, base URL and then key; no model name is needed to list models.
    if (trimSpace(p.baseUrl).empty() && !anthropic) throw Error("请先填写接口地址 (Base URL)");
    if (p.needsKey && trimSpace(apiKey).empty()) throw Error("请先填写或保存 API Key");

    HttpRequest req;
    req.url = anthropic ? anthropicModelsURL(p.baseUrl) : openaiModelsURL(p.baseUrl);
    if (anthropic) {
        if (!apiKey.empty()) req.headers.push_back("x-api-key: " + apiKey);
        req.headers.push_back("anthropic-version: 2023-06-01");
    } else if (!apiKey.empty()) {
        req.headers.push_back("Authorization: Bearer " + apiKey);
    }
    req.proxy = proxy;
    // Listing is never streamed: a fixed timeout and cap, and the whole body read at once.
    req.timeout = kModelsTimeout;
    req.readCap = kModelsCap;
    return modelIdsFromReply(send(req, ctx, "连接模型服务失败：").body);
}

std::vector<std::string> modelIdsFromReply(const std::string& body) {
    Json reply = parseBody(body, "解析模型列表失败：");
    std::vector<std::string> out;
    // A JSON null or a missing "data" gives an empty list, while a non-object reply is an error.
    if (reply.is_null()) return out;
    if (!reply.is_object()) throw Error("解析模型列表失败：返回内容不是 JSON 对象");
    if (!reply.contains("data")) return out;
    const Json& data = reply["data"];
    if (data.is_null()) return out;
    if (!data.is_array()) throw Error("解析模型列表失败：data 不是列表");
    std::set<std::string> seen;
    // Each element must be an object. Blank and repeated ids are skipped: ids "b", "a", "b", " "
    // give ["a", "b"].
    for (const auto& item : data) {
        if (!item.is_object()) throw Error("解析模型列表失败：data 的元素不是对象");
        std::string id = trimSpace(textMember(item, "id"));
        if (!id.empty() && seen.insert(id).second) out.push_back(id);
    }
    // Sorted by byte order.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pavu
