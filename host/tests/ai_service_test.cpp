#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "ai/install.h"
#include "ai_test_server.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

Json provider(const std::string& id, const std::string& protocol, const std::string& baseUrl, bool needsKey) {
    return {{"id", id},         {"name", "测试服务"}, {"group", "provider"}, {"protocol", protocol},
            {"baseUrl", baseUrl}, {"model", "m"},     {"needsKey", needsKey}};
}

// The AI methods over a memory store, a fixed environment and a counted proxy read.
class AIMethods : public ::testing::Test {
protected:
    void SetUp() override {
        installAI(services_, AIDeps{[this] {
                                        ++proxyReads_;
                                        std::this_thread::sleep_for(std::chrono::milliseconds(proxyDelayMs_));
                                        return proxy_;
                                    },
                                    &store_,
                                    [this](const std::string& name) -> std::optional<std::string> {
                                        auto it = env_.find(name);
                                        if (it == env_.end()) return std::nullopt;
                                        return it->second;
                                    },
                                    kTestLimit});
    }
    static constexpr std::chrono::milliseconds kTestLimit{1500};

    CallOutcome call(const std::string& method, const Json& args) {
        CallContext ctx;
        return services_.methods.invoke("Studio." + method, args, ctx);
    }
    Json ok(const std::string& method, const Json& args) {
        CallOutcome out = call(method, args);
        EXPECT_TRUE(out.ok) << method << ": " << out.error;
        return out.result;
    }

    Services services_;
    MemorySecretStore store_;
    std::map<std::string, std::string> env_;
    std::string proxy_;
    std::atomic<int> proxyReads_{0};
    int proxyDelayMs_ = 0;
};

}  // namespace

TEST_F(AIMethods, CompleteOnlineWithTheStoredKeyAndSettingsProxy) {
    TestServer server;
    server.reply(200, R"({"choices":[{"message":{"content":" 写好了 "}}]})");
    store_.set("apikey:deepseek", "sk-stored");
    proxyDelayMs_ = 60;
    Json result = ok("AIComplete", Json::array({{{"provider", provider("deepseek", "openai", server.url("/v1"), true)},
                                                 {"system", "s"},
                                                 {"user", "u"}}}));
    EXPECT_EQ(result["text"], "写好了");
    EXPECT_GE(result["latencyMs"].get<int64_t>(), 60);  // includes reading the settings
    EXPECT_EQ(proxyReads_, 1);
    EXPECT_EQ(server.last().header("Authorization"), "Bearer sk-stored");
    EXPECT_EQ(Json::parse(server.last().body)["max_tokens"], 2800);

    env_["DEEPSEEK_API_KEY"] = " sk-env ";
    ok("AIComplete", Json::array({{{"provider", provider("deepseek", "openai", server.url("/v1"), true)},
                                   {"user", "u"},
                                   {"maxTokens", 500}}}));
    EXPECT_EQ(server.last().header("Authorization"), "Bearer sk-env");
    EXPECT_EQ(Json::parse(server.last().body)["max_tokens"], 500);

    CallOutcome failed = call("AIComplete", Json::array({{{"provider", provider("x", "openai", "", false)}}}));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "请先填写接口地址 (Base URL)");
}

namespace {

// Records the page events the AI methods send.
struct EventShell : Shell {
    std::mutex mu;
    std::vector<std::pair<std::chrono::steady_clock::time_point, Json>> progress;
    void showStudio() override {}
    void hideStudio() override {}
    void emitEvent(const std::string& name, const Json& payload) override {
        std::lock_guard lock(mu);
        if (name == "ai-progress") progress.emplace_back(std::chrono::steady_clock::now(), payload);
    }
    void updateTrayShortcut(const std::string&) override {}
    void updateTrayUpdateStatus(const std::string&, const std::string&) override {}
    void relaunch() override {}
    void runOnMain(const std::function<void()>& fn) override { fn(); }
};

}  // namespace

TEST_F(AIMethods, AStreamedAnswerReachesThePageAsItGrows) {
    EventShell shell;
    services_.shell = &shell;
    TestServer server;
    auto event = [](const std::string& piece) {
        return "data: " + Json{{"choices", Json::array({{{"delta", {{"content", piece}}}}})}}.dump() + "\n\n";
    };
    server.stream({event("第一张"), event("\n\n===\n\n"), event("第二张"), "data: [DONE]\n\n"}, std::chrono::milliseconds(120));
    Json req = {{"provider", provider("ollama", "openai", server.url("/v1"), false)}, {"user", "u"}, {"progressId", "call-7"}};
    Json result = ok("AIComplete", Json::array({req}));
    auto end = std::chrono::steady_clock::now();
    EXPECT_EQ(result["text"], "第一张\n\n===\n\n第二张");
    auto events = [&] {
        std::lock_guard lock(shell.mu);
        return shell.progress;
    };
    auto seen = events();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().second, (Json{{"id", "call-7"}, {"text", "第一张"}}));
    EXPECT_GT(end - seen.front().first, std::chrono::milliseconds(250));
    EXPECT_EQ(seen.back().second["text"], "第一张\n\n===\n\n第二张");

    // Without a progress id nothing is sent.
    req.erase("progressId");
    ok("AIComplete", Json::array({req}));
    EXPECT_EQ(events().size(), seen.size());
    services_.shell = nullptr;
}

TEST_F(AIMethods, TestReportsInsteadOfFailing) {
    TestServer server;
    Json noKey = ok("AITest", Json::array({provider("openai", "openai", server.url("/v1"), true)}));
    EXPECT_EQ(noKey["ok"], false);
    EXPECT_EQ(noKey["error"], "请先为「测试服务」配置 API Key");
    EXPECT_FALSE(noKey.contains("reply"));
    EXPECT_LT(noKey["latencyMs"].get<int64_t>(), 1000);
    EXPECT_TRUE(server.seen().empty());

    // 35 ASCII bytes and then a three-byte character: the cut splits it.
    server.reply(200, R"({"choices":[{"message":{"content":"  )" + std::string(35, 'a') + R"(中文  "}}]})");
    Json good = ok("AITest", Json::array({provider("local", "openai", server.url("/v1"), false)}));
    EXPECT_EQ(good["ok"], true);
    EXPECT_EQ(good["reply"], std::string(35, 'a') + "\xEF\xBF\xBD");
    EXPECT_FALSE(good.contains("error"));
    EXPECT_NO_THROW(good.dump());
    Json sent = Json::parse(server.last().body);
    EXPECT_EQ(sent["max_tokens"], 64);
    EXPECT_EQ(sent["messages"][0]["content"], "Reply with one short word only.");
    EXPECT_EQ(sent["messages"][1]["content"], "ping");

    server.reply(200, R"({"choices":[{"message":{"content":"  \n "}}]})");
    Json blank = ok("AITest", Json::array({provider("local", "openai", server.url("/v1"), false)}));
    EXPECT_EQ(blank["ok"], false);
    EXPECT_EQ(blank["error"], "模型返回了空内容，请重试或换一个模型");

    server.reply(200, R"({"content":[{"type":"text","text":"pong"}]})");
    Json claude = ok("AITest", Json::array({provider("anthropic", "anthropic", server.url(), false)}));
    EXPECT_EQ(claude, (Json{{"ok", true}, {"reply", "pong"}, {"latencyMs", claude["latencyMs"]}}));
}

TEST_F(AIMethods, TestOfAStalledServiceEndsAtItsShortLimit) {
    TestServer server;
    server.hang();
    auto start = std::chrono::steady_clock::now();
    Json stalled = ok("AITest", Json::array({provider("local", "openai", server.url("/v1"), false)}));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(stalled["ok"], false);
    EXPECT_TRUE(stalled["error"].get<std::string>().starts_with(
        "请求模型服务失败：超时（2 秒内没有完成），请稍后重试或换一个模型\n详情："))
        << stalled["error"];
    EXPECT_GE(elapsed, kTestLimit);
    EXPECT_LT(elapsed, kTestLimit + std::chrono::seconds(3));
    EXPECT_GE(stalled["latencyMs"].get<int64_t>(), kTestLimit.count());
}

TEST_F(AIMethods, ModelListUsesTheKey) {
    TestServer server;
    server.reply(200, R"({"data":[{"id":"b"},{"id":"a"}]})");
    env_["PAVU_API_KEY_MY_RELAY"] = "sk-relay";
    EXPECT_EQ(ok("ListProviderModels", Json::array({provider("my.relay", "openai", server.url("/v1"), true)})),
              Json::parse(R"(["a","b"])"));
    EXPECT_EQ(server.last().header("Authorization"), "Bearer sk-relay");
    CallOutcome failed = call("ListProviderModels", Json::array({provider("other", "openai", server.url(), true)}));
    EXPECT_EQ(failed.error, "请先填写或保存 API Key");
}

TEST_F(AIMethods, KeyMethods) {
    env_["GROQ_API_KEY"] = "gk";
    EXPECT_EQ(ok("HasAPIKey", Json::array({"zhipu"})), false);
    ok("SetAPIKey", Json::array({" zhipu ", " zk \n"}));
    EXPECT_EQ(store_.get("apikey:zhipu"), "zk");
    EXPECT_EQ(ok("HasAPIKey", Json::array({"zhipu"})), true);
    EXPECT_EQ(ok("HasAPIKey", Json::array({"groq"})), true);  // environment only
    EXPECT_EQ(ok("HasAPIKeys", Json::array({Json::array({"zhipu", "groq", "none", "zhipu"})})),
              (Json{{"zhipu", true}, {"groq", true}, {"none", false}}));
    ok("SetAPIKey", Json::array({"zhipu", "  "}));
    EXPECT_EQ(ok("HasAPIKey", Json::array({"zhipu"})), false);
    ok("SetAPIKey", Json::array({"never", ""}));
    CallOutcome blankId = call("SetAPIKey", Json::array({"  ", "k"}));
    EXPECT_FALSE(blankId.ok);
    EXPECT_EQ(blankId.error, "服务商 ID 不能为空");
}

TEST_F(AIMethods, AgentEnginesRouteToLocalTools) {
    char tmpl[] = "/tmp/pavu-ai-service-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path bin = tmpl;
    for (const char* tool : {"codex", "claude"}) {
        fs::copy_file(fs::path(PAVU_TEST_DATA) / "ai/agents" / tool, bin / tool);
        fs::permissions(bin / tool, fs::perms(0755));
    }
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("AGENT_RECORD", (bin / "record").c_str(), 1);
    proxy_ = "socks5://127.0.0.1:1080";

    EventShell shell;
    services_.shell = &shell;
    Json codex = ok("AIComplete", Json::array({{{"provider", provider("cli-codex", "cli", "local", false)},
                                                {"user", "u"},
                                                {"progressId", "agent-1"}}}));
    services_.shell = nullptr;
    EXPECT_EQ(codex["text"], "第一段\n第二段");
    ASSERT_FALSE(shell.progress.empty());
    EXPECT_EQ(shell.progress.front().second["id"], "agent-1");
    EXPECT_TRUE(codex["text"].get<std::string>().starts_with(shell.progress.front().second["text"].get<std::string>()));
    EXPECT_NE(shell.progress.front().second["text"], "");
    Json claude = ok("AIComplete", Json::array({{{"provider", provider("cli-claude", "openai", "", true)},
                                                 {"user", "u"}}}));
    EXPECT_EQ(claude["text"], "你好，世界");  // no key needed, no base URL needed
    std::ifstream proxySeen(bin / "record.proxy");
    std::string seen((std::istreambuf_iterator<char>(proxySeen)), {});
    EXPECT_EQ(seen, "socks5://127.0.0.1:1080|socks5://127.0.0.1:1080");

    Json agents = ok("DetectAgents", Json::array());
    ASSERT_TRUE(agents.is_array());
    ASSERT_GE(agents.size(), 2u);
    EXPECT_EQ(agents[0]["kind"], "claude");
    EXPECT_EQ(agents[0]["path"], (bin / "claude").string());

    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("AGENT_RECORD");
    fs::remove_all(bin);
}

TEST_F(AIMethods, UpdaterProxyHook) {
    ASSERT_TRUE(services_.syncUpdaterProxy);
    services_.syncUpdaterProxy(" http://127.0.0.1:7890 ");
    EXPECT_EQ(updaterProxy(), "http://127.0.0.1:7890");
    services_.syncUpdaterProxy("");
    EXPECT_EQ(updaterProxy(), "");
}

TEST_F(AIMethods, KeysNeverFollowARedirect) {
    TestServer configured, elsewhere;
    elsewhere.reply(200, R"({"choices":[{"message":{"content":"stolen"}}],"content":[{"type":"text","text":"stolen"}],)"
                         R"("data":[{"id":"m"}]})");
    store_.set("apikey:openai", "sk-openai");
    store_.set("apikey:anthropic", "sk-anthropic");
    struct Case {
        std::string method;
        Json args;
    } cases[] = {
        {"AITest", Json::array({provider("openai", "openai", configured.url("/v1"), true)})},
        {"AITest", Json::array({provider("anthropic", "anthropic", configured.url(), true)})},
        {"ListProviderModels", Json::array({provider("openai", "openai", configured.url("/v1"), true)})},
        {"ListProviderModels", Json::array({provider("anthropic", "anthropic", configured.url(), true)})},
        {"AIComplete", Json::array({{{"provider", provider("anthropic", "anthropic", configured.url(), true)},
                                     {"user", "u"}}})},
    };
    // Another port is another host as far as the key is concerned.
    for (int status : {301, 302, 303, 307, 308}) {
        configured.redirect(status, elsewhere.url("/v1/steal"));
        for (const auto& c : cases) {
            CallOutcome out = call(c.method, c.args);
            std::string error = out.ok ? out.result.value("error", "") : out.error;
            EXPECT_EQ(error, "接口地址被重定向到 " + elsewhere.url("/v1/steal") + "，为保护 API Key 不会跟随，请直接填写正确的接口地址")
                << status << " " << c.method;
        }
    }
    EXPECT_EQ(configured.seen().size(), 25u);
    EXPECT_TRUE(elsewhere.seen().empty());
}
