/*
 * Exercises the model-provider HTTP layer from end to end: the URL builders, the reply readers,
 * error formatting, and completeHTTP, listProviderModels and sendHTTP against a loopback
 * TestServer that records each request and plays back a scripted reply, stream, hang or cut body.
 * Most tests script the server first, then call the code under test, then inspect server.last() or
 * seen() for the method, target, headers and JSON body that went out. The helpers at the top build
 * a provider config with a padded model name and turn a thrown Error into its message, so cases
 * can compare the user-facing strings. Two tests skip TestServer and answer by hand on a raw
 * loopback socket to reach the interim-reply and silent-proxy paths.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ai/http.h"
#include "ai/providers.h"
#include "service/json_reader.h"
#include "ai_test_server.h"

using namespace pavu;
using namespace std::chrono_literals;

namespace {

// The model " m1 " has spaces on both sides, so request bodies that expect "m1" prove the model
// name is trimmed; the fixed name field is what the missing-key message quotes.
AIProviderConfig provider(const std::string& protocol, const std::string& baseUrl, bool needsKey = true) {
    AIProviderConfig p;
    p.id = "custom";
    p.name = "自定义";
    p.protocol = protocol;
    p.baseUrl = baseUrl;
    p.model = " m1 ";
    p.needsKey = needsKey;
    return p;
}

// Returns the message of any Error that fn throws, or "<no error>" when fn returns normally;
// exceptions of other types are not caught here and fail the test.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

// A single default CallContext shared by the tests that never cancel; the cancellation tests build
// their own from a stop_source.
const CallContext ctx;

}  // namespace

TEST(ProviderURLs, BuildersNormaliseTheBase) {
    struct Case {
        std::string (*fn)(const std::string&);
        const char* base;
        const char* want;
    } cases[] = {
        {openaiChatURL, "https://api.x.com/v1/", "https://api.x.com/v1/chat/completions"},
        {openaiChatURL, " https://api.x.com/v1 ", "https://api.x.com/v1/chat/completions"},
        {openaiChatURL, "https://api.x.com/v1/chat/completions/", "https://api.x.com/v1/chat/completions"},
        {openaiChatURL, "https://ark.x.com/api/v3//", "https://ark.x.com/api/v3/chat/completions"},
        {openaiModelsURL, "https://api.x.com/v1/chat/completions", "https://api.x.com/v1/models"},
        {openaiModelsURL, "https://api.x.com/v1/models", "https://api.x.com/v1/models"},
        {openaiModelsURL, "https://api.x.com/v1", "https://api.x.com/v1/models"},
        {anthropicMessagesURL, "", "https://api.anthropic.com/v1/messages"},
        {anthropicMessagesURL, "https://relay.x/v1", "https://relay.x/v1/messages"},
        {anthropicMessagesURL, "https://relay.x/v1/messages/", "https://relay.x/v1/messages"},
        {anthropicMessagesURL, "https://relay.x/claude", "https://relay.x/claude/v1/messages"},
        {anthropicModelsURL, "https://relay.x/v1/messages", "https://relay.x/v1/models"},
        {anthropicModelsURL, "  ", "https://api.anthropic.com/v1/models"},
        {anthropicModelsURL, "https://relay.x/models", "https://relay.x/models"},
    };
    // Streaming the base into the failure output names the row that broke.
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.base), c.want) << c.base;
}

// String content passes through untouched, spaces included; from a list only string "text" fields
// are joined in order, while numbers, objects without text and a numeric text are skipped, giving
// "ab".
TEST(ExtractTextContent, TextOrListOfParts) {
    EXPECT_EQ(extractTextContent(Json(" hi ")), " hi ");
    EXPECT_EQ(extractTextContent(Json::parse(R"([{"type":"text","text":"a"},{"text":"b"},3,{"type":"x"},{"text":5}])")),
              "ab");
    // Null, a number and even a lone object with a text field all yield the empty string.
    for (const char* v : {"null", "12", "{\"text\":\"a\"}"}) EXPECT_EQ(extractTextContent(Json::parse(v)), "") << v;
}

// 401/403, 404 and 429 get a fixed cause prefix followed by the server's own message; other
// statuses show the code, and 5xx adds the retry hint held in later. The message is found under
// error.message, error, message or detail, even inside a top-level array, and HTML is reduced to
// its title or visible text.
TEST(FormatHTTPError, MessagesByStatusAndBody) {
    // The title spans a line break and the body holds 500 filler bytes, so the expected "502 Bad
    // Gateway" shows both the whitespace folding and that the title wins over the body text.
    std::string html = "  <html><head><title>502 Bad\n  Gateway</title></head><body>" + std::string(500, 'x') + "</body></html>";
    const std::string later = "。服务暂时出了问题，请稍后重试或换一个模型";
    struct Case {
        long status;
        std::string body, want;
    } cases[] = {
        {401, R"({"error":{"message":"bad key"}})", "API Key 无效或无权限：bad key"},
        {403, R"({"error":"forbidden"})", "API Key 无效或无权限：forbidden"},
        {404, R"({"error":{"code":1},"message":"no such model"})", "模型或接口地址不存在：no such model"},
        {429, R"({"message":"slow down"})", "请求太频繁或额度不足：slow down"},
        {502, html, "模型服务返回错误 (502)：502 Bad Gateway" + later},
        {503, "<!DOCTYPE html><html><body><h1>Service <b>Unavailable</b></h1></body></html>",
         "模型服务返回错误 (503)：Service Unavailable" + later},
        {504, "<html><body>" + std::string(300, 'x') + "</body></html>", "模型服务返回错误 (504)：网关超时 (Gateway Timeout)" + later},
        {500, "  oops \n", "模型服务返回错误 (500)：oops" + later},
        {400, "", "模型服务返回错误 (400)：服务没有说明原因"},
        {400, R"([{"error":{"code":400,"message":"API key not valid","status":"INVALID_ARGUMENT"}}])",
         "模型服务返回错误 (400)：API key not valid"},
        {422, R"({"detail":"model is required"})", "模型服务返回错误 (422)：model is required"},
        {400, R"({"error":{"message":")" + std::string(1000, 'm') + R"( end"}})",
         "模型服务返回错误 (400)：" + std::string(1000, 'm') + " end"},
    };
    // Printing the status names the failing row.
    for (const auto& c : cases) EXPECT_EQ(formatHTTPError(c.status, c.body).what(), c.want) << c.status;
    // A cut through a character still gives valid text.
    std::string cjk = formatHTTPError(400, std::string(219, 'a') + "中文").what();
    // 219 ASCII bytes followed by a three-byte character put the cut inside that character, so the
    // broken bytes become U+FFFD (EF BF BD) followed by an ellipsis.
    EXPECT_EQ(cjk, "模型服务返回错误 (400)：" + std::string(219, 'a') + "\xEF\xBF\xBD…");
    // A message, however long, stays within bounds.
    std::string huge = formatHTTPError(400, R"({"error":")" + std::string(1u << 20, 'm') + R"("})").what();
    // A 1 MiB JSON message must come out under 4100 bytes and end in "m…", so JSON messages are
    // clipped too, while the 1000-byte case above shows moderate ones pass whole.
    EXPECT_LT(huge.size(), 4100u);
    EXPECT_TRUE(huge.ends_with("m…"));
}

// Each step fixes the previous fault and uncovers the next guard: blank model, blank key while
// needsKey is set, then blank base URL; seen() staying empty at the end shows no guard lets a
// request out.
TEST(CompleteHTTP, ValidationComesBeforeAnyRequest) {
    TestServer server;
    auto p = provider("openai", server.url("/v1"));
    p.model = "  ";
    EXPECT_EQ(errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", ctx); }), "请先选择或填写模型名称");
    p.model = "m";
    // The missing-key message quotes the config's name field.
    EXPECT_EQ(errorOf([&] { completeHTTP(p, "  ", "", "u", 0, "", ctx); }), "请先为「自定义」配置 API Key");
    p.baseUrl = " ";
    EXPECT_EQ(errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", ctx); }), "请先填写接口地址 (Base URL)");
    auto lp = provider("openai", "");
    // listProviderModels has its own wording for a missing key, checked next once the base URL is
    // filled in.
    EXPECT_EQ(errorOf([&] { listProviderModels("k", "", lp, ctx); }), "请先填写接口地址 (Base URL)");
    lp.baseUrl = server.url("/v1");
    EXPECT_EQ(errorOf([&] { listProviderModels(" ", "", lp, ctx); }), "请先填写或保存 API Key");
    EXPECT_TRUE(server.seen().empty());
}

TEST(CompleteHTTP, OpenAICompatibleRequestAndReply) {
    TestServer server;
    // Two choices are offered; only the first one's content, trimmed, is expected, and
    // reasoning_content is ignored.
    server.reply(200, R"({"choices":[{"message":{"content":"  你好  ","reasoning_content":"x"}},{"message":{"content":"2"}}]})");
    auto p = provider("openai", server.url("/v1/"));
    EXPECT_EQ(completeHTTP(p, "sk-1", "  sys  ", "user text", 0, "", ctx), "你好");
    auto req = server.last();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/v1/chat/completions");
    EXPECT_EQ(req.header("Authorization"), "Bearer sk-1");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_FALSE(req.has("x-api-key"));
    EXPECT_FALSE(req.has("HTTP-Referer"));
    // The body shows system text sent untrimmed, the model trimmed, 2800 max_tokens when 0 is
    // passed, and stream set to true even though this server answers with plain JSON, so a whole
    // reply to a streamed request is still read.
    EXPECT_EQ(Json::parse(req.body), Json::parse(R"({"model":"m1","messages":[{"role":"system","content":"  sys  "},
        {"role":"user","content":"user text"}],"max_tokens":2800,"stream":true})"));

    // Blank system text: no system message; no key: no Authorization; list content.
    server.reply(200, R"({"choices":[{"message":{"content":[{"type":"text","text":"a"},{"text":"b"}]}}]})");
    p.needsKey = false;
    // A negative limit such as -5 also falls back to 2800; with needsKey false an empty key passes
    // validation and no Authorization header is sent.
    EXPECT_EQ(completeHTTP(p, "", "   ", "u", -5, "", ctx), "ab");
    req = server.last();
    EXPECT_FALSE(req.has("Authorization"));
    EXPECT_EQ(Json::parse(req.body)["messages"], Json::parse(R"([{"role":"user","content":"u"}])"));
    EXPECT_EQ(Json::parse(req.body)["max_tokens"], 2800);

    // "Anthropic" is not "anthropic".
    p.protocol = "Anthropic";
    // The protocol match is case-sensitive, so "Anthropic" takes the chat-completions path; a
    // positive limit such as 64 is sent as given.
    completeHTTP(p, "", "", "u", 64, "", ctx);
    EXPECT_EQ(server.last().target, "/v1/chat/completions");
    EXPECT_EQ(Json::parse(server.last().body)["max_tokens"], 64);
}

TEST(CompleteHTTP, OpenRouterHeadersOnlyForItsDomain) {
    TestServer server;
    server.reply(200, R"({"choices":[{"message":{"content":"ok"}}]})");
    // The host name test is a plain substring test on the base URL, so a loopback URL
    // whose path names the domain gets them too.
    completeOpenAI(server.url("/openrouter.ai/api/v1"), "k", "m", 10, "", "u", "", ctx);
    // Both extra headers appear here, while the plain request above was checked to carry no
    // HTTP-Referer.
    EXPECT_EQ(server.last().header("X-Title"), "Pavu");
    EXPECT_EQ(server.last().header("HTTP-Referer"), kHomePage);
}

TEST(CompleteHTTP, OpenAIReplyFailures) {
    TestServer server;
    auto p = provider("openai", server.url("/v1"));
    struct Case {
        int status;
        std::string body, want;
    } cases[] = {
        {200, R"({"choices":[]})", "模型没有返回内容"},
        {200, R"({"id":"x"})", "模型没有返回内容"},
        {200, R"({"choices":[{"message":{"content":"  \n "}}]})", "模型返回了空内容，请重试或换一个模型"},
        {200, R"({"choices":[{"message":{"content":null}}]})", "模型返回了空内容，请重试或换一个模型"},
        {401, R"({"error":{"message":"Incorrect API key"}})", "API Key 无效或无权限：Incorrect API key"},
        {404, R"({"error":"model m1 not found"})", "模型或接口地址不存在：model m1 not found"},
        {429, R"({"error":{"message":"quota"}})", "请求太频繁或额度不足：quota"},
    };
    // Each row replaces the scripted reply, so the rows run one request after another against the
    // same server; an empty or missing choices list and blank or null content give two distinct
    // messages.
    for (const auto& c : cases) {
        server.reply(c.status, c.body);
        EXPECT_EQ(errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", ctx); }), c.want) << c.body;
    }
    server.reply(200, "<html>busy</html>", "text/html");
    // A 200 status with an HTML body is reported as a parse failure, not as an HTTP error.
    EXPECT_TRUE(errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", ctx); }).starts_with("解析模型返回失败："));
}

// A hostile server may nest its answer without end: it is unreadable, never a crash.
TEST(ReplyReaders, NestingPastTheLimitIsUnreadable) {
    // nested(n) is n open brackets then n close brackets; each depth is compared with
    // kMaxJsonDepth and takes whichever branch applies.
    auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    for (int depth : {100, 200000}) {
        std::string openai = R"({"choices":[{"message":{"content":" hi "}}],"x":)" + nested(depth) + "}";
        std::string claude = R"({"content":[{"type":"text","text":"hi"}],"x":)" + nested(depth) + "}";
        std::string models = R"({"data":[{"id":"m"}],"x":)" + nested(depth) + "}";
        // Below the limit the deep sibling "x" does not stop the answer from being read; from the
        // limit on, each reader throws its own parse-failure prefix instead of crashing.
        if (depth < kMaxJsonDepth) {
            EXPECT_EQ(openaiReplyText(openai), "hi");
            EXPECT_EQ(anthropicReplyText(claude), "hi");
            EXPECT_EQ(modelIdsFromReply(models), std::vector<std::string>{"m"});
            continue;
        }
        EXPECT_TRUE(errorOf([&] { openaiReplyText(openai); }).starts_with("解析模型返回失败：")) << depth;
        EXPECT_TRUE(errorOf([&] { anthropicReplyText(claude); }).starts_with("解析 Claude 返回失败：")) << depth;
        EXPECT_TRUE(errorOf([&] { modelIdsFromReply(models); }).starts_with("解析模型列表失败：")) << depth;
        // For an over-deep error body, formatHTTPError still gives a message that shows the raw
        // text starting with "{" rather than failing.
        std::string error = formatHTTPError(500, R"({"error":"x","deep":)" + nested(depth) + "}").what();
        EXPECT_TRUE(error.starts_with("模型服务返回错误 (500)：{")) << error.substr(0, 80);
    }
}

TEST(CompleteHTTP, AnthropicRequestAndReply) {
    TestServer server;
    server.reply(200, R"({"content":[{"type":"thinking","text":"no"},{"type":"text","text":" a"},{"type":"text","text":"b "}]})");
    auto p = provider("anthropic", server.url("/v1"));
    // Only "text" blocks are joined and the join is trimmed, " a" plus "b " giving "ab"; the
    // thinking block is skipped.
    EXPECT_EQ(completeHTTP(p, "sk-ant", " sys ", "u", 100, "", ctx), "ab");
    auto req = server.last();
    EXPECT_EQ(req.target, "/v1/messages");
    EXPECT_EQ(req.header("x-api-key"), "sk-ant");
    EXPECT_EQ(req.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(req.has("Authorization"));
    // The key travels in x-api-key with a version header, and the system text is sent untrimmed as
    // a top-level field, not as a message.
    EXPECT_EQ(Json::parse(req.body), Json::parse(R"({"model":"m1","max_tokens":100,
        "messages":[{"role":"user","content":"u"}],"system":" sys ","stream":true})"));

    p.needsKey = false;
    server.reply(200, R"({"content":[{"type":"tool_use"}]})");
    // Blank system text drops the system field, and a reply with no text block raises a message of
    // its own.
    EXPECT_EQ(errorOf([&] { completeHTTP(p, "", "  ", "u", 0, "", ctx); }), "Claude 没有返回文本内容");
    req = server.last();
    EXPECT_FALSE(req.has("x-api-key"));
    EXPECT_FALSE(Json::parse(req.body).contains("system"));
    EXPECT_EQ(Json::parse(req.body)["max_tokens"], 2800);

    server.reply(502, "Bad gateway", "text/plain");
    // A plain-text error body is shown as it stands, followed by the 5xx retry hint.
    EXPECT_EQ(errorOf([&] { completeHTTP(p, "", "", "u", 0, "", ctx); }),
              "模型服务返回错误 (502)：Bad gateway。服务暂时出了问题，请稍后重试或换一个模型");
    server.reply(200, "not json", "text/plain");
    EXPECT_TRUE(errorOf([&] { completeHTTP(p, "", "", "u", 0, "", ctx); }).starts_with("解析 Claude 返回失败："));
}

TEST(CompleteHTTP, TransportFailuresNameTheProtocol) {
    // A live server given without a scheme: the address is refused, not guessed as http.
    TestServer server;
    server.reply(200, R"({"choices":[{"message":{"content":"sent in the clear"}}]})");
    auto p = provider("openai", server.url("/v1").substr(7));
    std::string msg = errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", ctx); });
    EXPECT_TRUE(msg.starts_with("请求模型服务失败：")) << msg;
    EXPECT_TRUE(server.seen().empty());
    // Loopback port 1 is expected to refuse the connection; the failure prefix names the protocol,
    // and listProviderModels uses a third wording.
    p = provider("anthropic", "http://127.0.0.1:1");
    msg = errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", ctx); });
    EXPECT_TRUE(msg.starts_with("请求 Claude 服务失败：")) << msg;
    msg = errorOf([&] { listProviderModels("k", "", p, ctx); });
    EXPECT_TRUE(msg.starts_with("连接模型服务失败：")) << msg;
}

TEST(CompleteHTTP, ReplyOverTheCapIsCutNotRead) {
    TestServer server;
    // 5 MiB of content exceeds the reply cap, so the body is cut and then fails to parse.
    std::string big = R"({"choices":[{"message":{"content":")" + std::string(5 << 20, 'x') + "\"}}]}";
    server.reply(200, big);
    auto p = provider("openai", server.url("/v1"));
    EXPECT_TRUE(errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", ctx); }).starts_with("解析模型返回失败："));
    // Just under the cap is read whole.
    std::string fits = R"({"choices":[{"message":{"content":")" + std::string((4 << 20) - 100, 'y') + "\"}}]}";
    server.reply(200, fits);
    // (4 << 20) - 100 bytes of content plus about 40 bytes of JSON wrapper stay under 4 MiB and
    // come back whole, so the cap lies between these two sizes.
    EXPECT_EQ(completeHTTP(p, "k", "", "u", 0, "", ctx).size(), (4u << 20) - 100);
}

TEST(CompleteHTTP, ABodyCutShortIsUsedAsRead) {
    TestServer server;
    auto p = provider("openai", server.url("/v1"));
    // The cut page has an unclosed title, so the message falls back to the stock Bad Gateway
    // phrase and still reports the status.
    server.replyCut(502, "<html><title>upstream down", 4000);
    EXPECT_EQ(errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", ctx); }),
              "模型服务返回错误 (502)：网关错误 (Bad Gateway)。服务暂时出了问题，请稍后重试或换一个模型");
    server.replyCut(200, R"({"choices":[{"message")", 4000);
    // A truncated 200 JSON body surfaces as a parse failure, not as a transport error.
    EXPECT_TRUE(errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", ctx); }).starts_with("解析模型返回失败："));
}

TEST(CompleteHTTP, CancelledContextEndsAHangingRequest) {
    TestServer server;
    // hang keeps the request open; cancelling after 300 ms must end the call well within 5 s, with
    // a detail line naming the method and the full URL.
    server.hang();
    std::stop_source stop;
    CallContext call(stop.get_token());
    auto p = provider("openai", server.url("/v1"));
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    auto start = std::chrono::steady_clock::now();
    std::string msg = errorOf([&] { completeHTTP(p, "k", "", "u", 0, "", call); });
    auto elapsed = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_TRUE(msg.starts_with("请求模型服务失败：已取消\n详情：POST " + server.url("/v1/chat/completions") + "：")) << msg;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(ListProviderModels, SortedUniqueTrimmed) {
    TestServer server;
    // " b" trims to "b" and merges with the other "b"; the empty id and the entry without an id
    // are dropped, and the rest is sorted.
    server.reply(200, R"({"data":[{"id":" b"},{"id":"a"},{"id":"b"},{"id":""},{"object":"model"}]})");
    auto p = provider("openai", server.url("/v1/chat/completions"));
    EXPECT_EQ(listProviderModels("k", "", p, ctx), (std::vector<std::string>{"a", "b"}));
    auto req = server.last();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.target, "/v1/models");
    EXPECT_EQ(req.header("Authorization"), "Bearer k");
    // A listing is a GET with no body, so no Content-Type is sent.
    EXPECT_FALSE(req.has("Content-Type"));

    // A reply without data gives an empty list, not an error.
    server.reply(200, R"({"object":"list"})");
    EXPECT_TRUE(listProviderModels("k", "", p, ctx).empty());

    // For the anthropic protocol a base ending in /v1/messages maps to /v1/models.
    p = provider("anthropic", server.url("/v1/messages"));
    server.reply(200, R"({"data":[{"id":"claude-b"},{"id":"claude-a"}]})");
    EXPECT_EQ(listProviderModels("ak", "", p, ctx), (std::vector<std::string>{"claude-a", "claude-b"}));
    req = server.last();
    EXPECT_EQ(req.target, "/v1/models");
    EXPECT_EQ(req.header("x-api-key"), "ak");
    EXPECT_EQ(req.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(req.has("Authorization"));

    server.reply(401, R"({"error":{"message":"invalid x-api-key"}})");
    EXPECT_EQ(errorOf([&] { listProviderModels("ak", "", p, ctx); }), "API Key 无效或无权限：invalid x-api-key");
    server.reply(200, R"({"data":"nope"})");
    // A non-array data field and a 3 MiB id both fail as parse errors.
    EXPECT_TRUE(errorOf([&] { listProviderModels("ak", "", p, ctx); }).starts_with("解析模型列表失败："));
    server.reply(200, R"({"data":[{"id":")" + std::string(3 << 20, 'z') + "\"}]}");
    EXPECT_TRUE(errorOf([&] { listProviderModels("ak", "", p, ctx); }).starts_with("解析模型列表失败："));
}

TEST(Proxy, ExplicitProxyURLCarriesLoopbackRequests) {
    TestServer target, proxy;
    target.reply(200, R"({"choices":[{"message":{"content":"direct"}}]})");
    proxy.reply(200, R"({"choices":[{"message":{"content":"via proxy"}}]})");
    auto p = provider("openai", target.url("/v1"));

    // The proxy setting is trimmed; the proxy receives the absolute URL as its target along with
    // the same auth header, and the target hears nothing.
    EXPECT_EQ(completeHTTP(p, "k", "", "u", 0, " " + proxy.url() + " ", ctx), "via proxy");
    ASSERT_EQ(proxy.seen().size(), 1u);
    EXPECT_EQ(proxy.last().target, target.url("/v1/chat/completions"));  // absolute form: a proxy request
    EXPECT_EQ(proxy.last().header("Authorization"), "Bearer k");
    EXPECT_TRUE(target.seen().empty());

    // Without a scheme the setting is ignored; an environment proxy never takes loopback.
    setenv("HTTP_PROXY", proxy.url().c_str(), 1);
    // A proxy without a scheme is ignored, and HTTP_PROXY pointing at the proxy does not catch a
    // loopback target; the counts below show only the target gained a request.
    EXPECT_EQ(completeHTTP(p, "k", "", "u", 0, "127.0.0.1:" + std::to_string(proxy.port()), ctx), "direct");
    // The variable is process-wide, so it is removed at once to keep it from reaching later tests.
    unsetenv("HTTP_PROXY");
    EXPECT_EQ(proxy.seen().size(), 1u);
    EXPECT_EQ(target.seen().size(), 1u);
}

// A socket listening on a free loopback port that the test answers by hand; -1 on failure.
struct Listener {
    // fd stays -1 when binding or listening fails.
    int fd = -1;
    int port = 0;
};

// sin_port is left at zero, so the kernel picks a free port, which getsockname then reads back; on
// failure the socket is closed and the default {-1, 0} returned.
Listener loopbackListener(int backlog) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, backlog) != 0) {
        ::close(listener);
        return {};
    }
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    return {listener, ntohs(a.sin_port)};
}

TEST(SendHTTP, AnInterimAnswerWithoutAFinalOneIsReportedAsSuch) {
    // The thread reads the request once, sends only "100 Continue", then holds the connection for
    // up to 100 × 50 ms = 5 s, so the 1500 ms client timeout expires with only the interim answer
    // seen.
    const Listener listening = loopbackListener(1);
    ASSERT_GE(listening.fd, 0);
    const int listener = listening.fd, port = listening.port;
    std::atomic<bool> done{false};
    std::thread server([&] {
        int c = ::accept(listener, nullptr, nullptr);
        char buf[4096];
        ::recv(c, buf, sizeof buf, 0);
        std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
        ::send(c, interim.data(), interim.size(), MSG_NOSIGNAL);
        for (int i = 0; i < 100 && !done; i++) std::this_thread::sleep_for(50ms);
        ::close(c);
    });
    HttpRequest req;
    req.method = "POST";
    req.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/chat/completions";
    req.body = "{}";
    req.timeout = 1500ms;
    std::string error = "no error";
    try {
        sendHTTP(req, ctx);
    } catch (const TransportError& e) {
        error = e.what();
    }
    // Setting done after sendHTTP returns lets the thread close early instead of waiting out its 5
    // s.
    done = true;
    server.join();
    ::close(listener);
    EXPECT_NE(error.find("只发来临时应答（HTTP 100）之后再无回复"), std::string::npos) << error;
}

TEST(SendHTTP, AProxyThatNeverAnswersIsNamedAsTheCause) {
    // With a backlog of 4 the kernel completes connections that are never accepted, so the SOCKS5
    // proxy connects and then hears nothing; port 9 on loopback is never reached.
    const Listener listening = loopbackListener(4);  // connections complete and then hear nothing
    ASSERT_GE(listening.fd, 0);
    const int listener = listening.fd, port = listening.port;
    HttpRequest req;
    req.url = "http://127.0.0.1:9/v1/models";
    req.proxy = "socks5://127.0.0.1:" + std::to_string(port);
    req.timeout = 120s;
    std::string error = "no error";
    auto t0 = std::chrono::steady_clock::now();
    try {
        sendHTTP(req, ctx);
    } catch (const TransportError& e) {
        error = e.what();
    }
    ::close(listener);
    // The test expects the failure within 20 s despite the 120 s request timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
    EXPECT_TRUE(error.starts_with("无法通过代理 " + req.proxy + " 连接")) << error;
}

namespace {

// Builds one server-sent event whose single data line carries a chat-completions delta with the
// piece as its content, ended by a blank line.
std::string openaiEvent(const std::string& piece) {
    return "data: " + Json{{"choices", Json::array({{{"delta", {{"content", piece}}}}})}}.dump() + "\n\n";
}

// Builds a content_block_delta event whose text_delta carries the piece.
std::string anthropicEvent(const std::string& piece) {
    return "event: content_block_delta\ndata: " +
           Json{{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", piece}}}}.dump() +
           "\n\n";
}

}  // namespace

TEST(StreamedCompletion, TextGrowsAsTheEventsArriveAndEndsAsTheWholeAnswer) {
    using namespace std::chrono;
    const std::vector<std::string> pieces = {" # 封面", "\n\n===\n\n", "第二张**重点**", "\n\n===\n\n结尾 "};
    for (bool anthropic : {false, true}) {
        TestServer server;
        std::vector<std::string> events;
        events.reserve(pieces.size() + 1);
        for (const auto& piece : pieces) events.push_back(anthropic ? anthropicEvent(piece) : openaiEvent(piece));
        if (anthropic) events.insert(events.begin(), "event: message_start\ndata: {\"type\":\"message_start\"}\n\n");
        // The start and stop frames and [DONE] carry no text, so onText must fire exactly once per
        // piece.
        events.push_back(anthropic ? "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n" : "data: [DONE]\n\n");
        // Events arrive 150 ms apart, so four pieces plus the end frame take at least 600 ms.
        server.stream(events, milliseconds(150));
        auto p = provider(anthropic ? "anthropic" : "openai", server.url("/v1"));

        std::vector<std::pair<steady_clock::time_point, std::string>> seen;
        CompletionOptions options;
        options.onText = [&](const std::string& text) { seen.emplace_back(steady_clock::now(), text); };
        std::string streamed = completeHTTP(p, "k", "", "u", 0, "", ctx, options);
        auto end = steady_clock::now();

        ASSERT_EQ(seen.size(), pieces.size()) << anthropic;
        // The first callback must come more than 400 ms before the call ends, which shows text is
        // delivered while the stream is still running.
        EXPECT_GT(end - seen.front().first, milliseconds(400)) << "the first piece came only with the end";
        // Each call must start with the previous text, so onText receives the whole answer so far,
        // not just the new piece.
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_TRUE(seen[i].second.starts_with(seen[i - 1].second));
        // The same text sent whole gives the same answer.
        server.stream({});
        std::string whole;
        for (const auto& piece : pieces) whole += piece;
        server.reply(200, anthropic ? Json{{"content", Json::array({{{"type", "text"}, {"text", whole}}})}}.dump()
                                    : Json{{"choices", Json::array({{{"message", {{"content", whole}}}}})}}.dump());
        EXPECT_EQ(streamed, completeHTTP(p, "k", "", "u", 0, "", ctx));
        // The streamed and whole answers must match, trimmed at both ends: the leading space of
        // the first piece and the trailing one of the last are gone.
        EXPECT_EQ(streamed, "# 封面\n\n===\n\n第二张**重点**\n\n===\n\n结尾");
    }
}

TEST(StreamedCompletion, AServiceThatRefusesStreamingIsAskedForTheWholeAnswer) {
    TestServer server;
    // After the server refuses the streamed request, completeHTTP is expected to send a second
    // request without a stream field.
    server.refuseStreaming();
    server.reply(200, R"({"choices":[{"message":{"content":"整段回答"}}]})");
    auto p = provider("openai", server.url("/v1"));
    EXPECT_EQ(completeHTTP(p, "k", "", "u", 0, "", ctx), "整段回答");
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(Json::parse(seen[0].body)["stream"]);
    EXPECT_FALSE(Json::parse(seen[1].body).contains("stream"));
}

TEST(StreamedCompletion, CancelStopsTheStreamAtOnce) {
    TestServer server;
    server.stream({openaiEvent("一"), openaiEvent("二")}, std::chrono::milliseconds(200), true);
    std::stop_source stop;
    CallContext call(stop.get_token());
    CompletionOptions options;
    // Cancelling inside the first callback must end the call within 2 s, although a second event
    // is still due 200 ms later.
    options.onText = [&](const std::string&) { stop.request_stop(); };
    auto start = std::chrono::steady_clock::now();
    std::string msg = errorOf([&] { completeHTTP(provider("openai", server.url("/v1")), "k", "", "u", 0, "", call, options); });
    EXPECT_TRUE(msg.starts_with("请求模型服务失败：已取消")) << msg;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Every failure a user can meet reads as Chinese with the cause and the way out; the
// transport's own words sit on a "详情" line; no page markup leaks through.
TEST(FailureMessages, NameTheCauseInChineseWithCopyableDetail) {
    using namespace std::chrono;
    TestServer server, stalled, endless, empty;
    // stalled waits 3 s after its first event, longer than quick.idle of 1500 ms, which the
    // expected message reports as 2 seconds.
    stalled.stream({openaiEvent("开头")}, seconds(3));
    // endless must push the answer past the 4 MiB cap, which is reported without a detail line.
    endless.stream({openaiEvent(std::string(64 << 10, 'x'))}, milliseconds(0), true);
    empty.stream({"data: [DONE]\n\n"});
    const std::string nginx = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body><center><h1>502 Bad Gateway</h1></center><hr><center>nginx</center></body></html>";
    CompletionOptions quick;
    quick.idle = milliseconds(1500);
    struct Case {
        const char* name;
        std::string baseUrl, proxy;
        int status;
        std::string body, want;
        bool detail;
    } cases[] = {
        {"stalled stream", stalled.url("/v1"), "", 0, "", "请求模型服务失败：等待回复超时（2 秒没有收到新内容），请稍后重试或换一个模型", true},
        {"refused", "http://127.0.0.1:1/v1", "", 0, "", "请求模型服务失败：无法连接 127.0.0.1:1，请确认服务已启动、地址和端口正确", true},
        {"unknown host", "http://no-such-host.invalid/v1", "", 0, "", "请求模型服务失败：找不到服务器 no-such-host.invalid，请检查接口地址和网络连接", true},
        {"tls to a plain server", "https://127.0.0.1:" + std::to_string(server.port()) + "/v1", "", 0, "",
         "请求模型服务失败：与 127.0.0.1:" + std::to_string(server.port()) + " 的安全连接 (TLS) 建立失败", true},
        {"proxy down", server.url("/v1"), "http://127.0.0.1:1", 0, "", "请求模型服务失败：无法通过代理 127.0.0.1:1 连接，请确认代理可用或关闭代理", true},
        {"401", server.url("/v1"), "", 401, R"({"error":{"message":"Incorrect API key"}})", "API Key 无效或无权限：Incorrect API key", false},
        {"403 page", server.url("/v1"), "", 403, "<html><title>Forbidden</title></html>", "API Key 无效或无权限：Forbidden", false},
        {"404", server.url("/v1"), "", 404, R"({"error":{"message":"model not found"}})", "模型或接口地址不存在：model not found", false},
        {"429", server.url("/v1"), "", 429, R"({"error":{"message":"rate limited"}})", "请求太频繁或额度不足：rate limited", false},
        {"500", server.url("/v1"), "", 500, "", "模型服务返回错误 (500)：服务器内部错误。服务暂时出了问题，请稍后重试或换一个模型", false},
        {"502 page", server.url("/v1"), "", 502, nginx, "模型服务返回错误 (502)：502 Bad Gateway。服务暂时出了问题，请稍后重试或换一个模型", false},
        {"endless stream", endless.url("/v1"), "", 0, "", "模型回答超过 4 MiB 上限，已停止接收；请减少页数或缩短要求后重试", false},
        {"empty stream", empty.url("/v1"), "", 0, "", "模型返回了空内容，请重试或换一个模型", false},
    };
    for (const auto& c : cases) {
        // Rows with status 0 leave the reply unscripted; an HTML body is served as text/html so
        // the markup stripping is exercised.
        if (c.status) server.reply(c.status, c.body, c.body.starts_with("<") ? "text/html" : "application/json");
        std::string msg = errorOf([&] { completeHTTP(provider("openai", c.baseUrl), "k", "", "u", 0, c.proxy, ctx, quick); });
        // Transport failures carry a detail line and HTTP failures do not; only the part before it
        // is checked for '<' and for a byte of 0xE4 or above, a lead byte that most CJK characters
        // have in UTF-8.
        size_t cut = msg.find("\n详情：");
        std::string shown = msg.substr(0, cut);
        EXPECT_TRUE(shown.starts_with(c.want)) << c.name << ": " << msg;
        EXPECT_EQ(cut != std::string::npos, c.detail) << c.name << ": " << msg;
        EXPECT_EQ(shown.find('<'), std::string::npos) << c.name;
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0xE4; }))
            << c.name << " is Chinese";
        // The first 12 characters of the base cover the scheme and the start of the host, enough
        // to show that the detail names the address.
        if (c.detail) EXPECT_NE(msg.find(c.baseUrl.substr(0, 12)), std::string::npos) << c.name << ": the detail names the address";
    }
}
