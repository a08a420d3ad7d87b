#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <initializer_list>
#include <memory>
#include <sstream>

#include "ai/install.h"
#include "ai_test_server.h"
#include "platform/proxy.h"
#include "service/error.h"
#include "service/studio_surface.h"
#include "settings/proxy_password.h"
#include "settings/settings.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

// A credential store that is not there (no keyring, no D-Bus).
struct MissingStore : SecretStore {
    std::optional<std::string> get(const std::string&) override { throw Error("系统密钥库不可用：no bus"); }
    void set(const std::string&, const std::string&) override { throw Error("系统密钥库不可用：no bus"); }
    void remove(const std::string&) override { throw Error("系统密钥库不可用：no bus"); }
};

// The settings methods and the AI methods over one store, with settings in a temp folder.
class ProxyPassword : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pavu-proxy-pw-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("PAVU_HOME", dir_.c_str(), 1);
        install(store_);
    }
    void TearDown() override {
        ::unsetenv("PAVU_HOME");
        fs::remove_all(dir_);
        setUpdaterProxy("");
    }
    void install(SecretStore& store) {
        sv_ = std::make_unique<Services>();
        sv_->secrets = &store;
        installStudio(*sv_);
        installAI(*sv_, AIDeps{[] { return loadSettings().proxy; }, &store,
                              [](const std::string&) -> std::optional<std::string> { return std::nullopt; }});
    }
    CallOutcome call(const std::string& name, const Json& args = Json::array()) {
        CallContext ctx;
        return sv_->methods.invoke("Studio." + name, args, ctx);
    }
    CallOutcome saveProxy(const std::string& proxy) {
        return call("SaveSettings", Json::array({Json{{"shortcut", "Alt+CmdOrCtrl+P"}, {"proxy", proxy}}}));
    }
    std::string pageProxy() {
        Json s = call("GetSettings").result;
        return s.value("proxy", "");
    }
    std::string fileText() const {
        std::ifstream in(dir_ / "settings.json", std::ios::binary);
        std::stringstream b;
        b << in.rdbuf();
        return b.str();
    }
    std::string storedPassword() { return store_.get(kProxyPasswordSecret).value_or("<none>"); }

    fs::path dir_;
    std::unique_ptr<Services> sv_;
    MemorySecretStore store_;
};

}  // namespace

TEST_F(ProxyPassword, ThePasswordLivesInTheStoreAndThePageSeesItMasked) {
    struct Step {
        const char* saved;     // what the page sends
        const char* page;      // what SaveSettings and GetSettings answer
        const char* file;      // the proxy in settings.json ("" when left out)
        const char* password;  // in the credential store
    } steps[] = {
        {" http://user:s3cret@127.0.0.1:7890 ", "http://user:••••@127.0.0.1:7890", "http://user@127.0.0.1:7890", "s3cret"},
        // The masked form saved back, with only the port changed, keeps the password.
        {"http://user:••••@127.0.0.1:7891", "http://user:••••@127.0.0.1:7891", "http://user@127.0.0.1:7891", "s3cret"},
        {"http://user:n3w@127.0.0.1:7891/", "http://user:••••@127.0.0.1:7891/", "http://user@127.0.0.1:7891/", "n3w"},
        // A user without a password forgets it.
        {"http://user@127.0.0.1:7891", "http://user@127.0.0.1:7891", "http://user@127.0.0.1:7891", "<none>"},
        {"socks5://me:p%40ss@10.0.0.2:1080", "socks5://me:••••@10.0.0.2:1080", "socks5://me@10.0.0.2:1080", "p%40ss"},
        // Clearing the proxy forgets it too.
        {"", "", "", "<none>"},
        {"http://proxy.example.com:8080/", "http://proxy.example.com:8080/", "http://proxy.example.com:8080/", "<none>"},
        {"http://127.0.0.1", "http://127.0.0.1", "http://127.0.0.1", "<none>"},
    };
    for (const auto& s : steps) {
        CallOutcome out = saveProxy(s.saved);
        ASSERT_TRUE(out.ok) << s.saved << ": " << out.error;
        EXPECT_EQ(out.result.value("proxy", ""), s.page) << s.saved;
        EXPECT_EQ(pageProxy(), s.page) << s.saved;
        Json file = Json::parse(fileText());
        EXPECT_EQ(file.value("proxy", ""), s.file) << s.saved;
        EXPECT_EQ(storedPassword(), s.password) << s.saved;
        for (const char* secret : {"s3cret", "n3w", "p%40ss", "••••"})
            EXPECT_EQ(fileText().find(secret), std::string::npos) << s.saved << " left " << secret << " in the file";
    }
}

TEST_F(ProxyPassword, WithoutAStoreAPasswordIsRefusedAndNothingChanges) {
    MissingStore missing;
    install(missing);
    ASSERT_TRUE(saveProxy("http://127.0.0.1:7890").ok);
    std::string before = fileText();

    CallOutcome refused = saveProxy("http://user:s3cret@127.0.0.1:7890");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("代理密码无法保存到系统凭据存储"), std::string::npos) << refused.error;
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(pageProxy(), "http://127.0.0.1:7890");

    // A proxy without a password, and one with a user only, still save.
    for (const char* proxy : {"http://user@127.0.0.1:7890", ""}) {
        CallOutcome out = saveProxy(proxy);
        EXPECT_TRUE(out.ok) << proxy << ": " << out.error;
        EXPECT_EQ(pageProxy(), proxy);
    }
}

// A proxy written into settings.json by hand, with the rest of a file the user edited.
const char* kHandWritten = R"({
  "shortcut": "Alt+Shift+K",
  "PROXY": " http://user:s3cret@127.0.0.1:7890 ",
  "providers": {"custom": {"baseUrl": "http://x.example/v1", "models": ["a", "b"]}},
  "futureOption": {"kept": [1, 2.5, "三"]},
  "discardAfterMinutes": 0
})";

TEST_F(ProxyPassword, AHandWrittenPasswordMovesIntoTheStoreAndLeavesTheFile) {
    Json before = Json::parse(kHandWritten);
    Json expected = before;
    expected["PROXY"] = "http://user@127.0.0.1:7890";
    // At start, and when the page reads the settings of a file edited while running.
    for (auto move : std::initializer_list<std::function<void()>>{[&] { moveProxyPasswordToStore(store_); },
                                                                  [&] { call("GetSettings"); }}) {
        std::ofstream(dir_ / "settings.json", std::ios::binary) << kHandWritten;
        store_.remove(kProxyPasswordSecret);
        move();
        EXPECT_EQ(storedPassword(), "s3cret");
        EXPECT_EQ(Json::parse(fileText()), expected) << fileText();
        EXPECT_EQ(fileText().find("s3cret"), std::string::npos);
        EXPECT_EQ(pageProxy(), "http://user:••••@127.0.0.1:7890");
        EXPECT_EQ(proxyWithPassword(loadSettings().proxy, store_), "http://user:s3cret@127.0.0.1:7890");
        EXPECT_FALSE(fs::exists(dir_ / "settings.json.bak"));
        EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
        EXPECT_EQ(fs::status(dir_ / "settings.json").permissions() & fs::perms::all, fs::perms(0600));
    }
}

TEST_F(ProxyPassword, AHandWrittenPasswordStaysWhereTheStoreOrTheFileCannotTakeIt) {
    TestServer proxy;
    proxy.reply(200, R"({"choices":[{"message":{"content":"经代理"}}]})");
    std::string url = "http://user:s3cret@127.0.0.1:" + std::to_string(proxy.port());
    MissingStore missing;
    struct Case {
        const char* name;
        SecretStore* store;
        std::string file;
    } cases[] = {
        {"no store", &missing, R"({"proxy": ")" + url + R"(", "shortcut": "Alt+K"})"},
        // What could not be read would be lost by a rewrite.
        {"damaged file", &store_, R"({"proxy": ")" + url + R"(", "shortcut": tru})"},
    };
    for (const auto& c : cases) {
        install(*c.store);
        std::ofstream(dir_ / "settings.json", std::ios::binary) << c.file;
        moveProxyPasswordToStore(*c.store);
        call("GetSettings");
        EXPECT_EQ(fileText(), c.file) << c.name;
        Json provider = {{"id", "custom"}, {"name", "测试服务"}, {"group", "provider"}, {"protocol", "openai"},
                         {"baseUrl", "http://models.example.invalid/v1"}, {"model", "m"}, {"needsKey", false}};
        CallOutcome out = call("AIComplete", Json::array({{{"provider", provider}, {"user", "u"}}}));
        ASSERT_TRUE(out.ok) << c.name << ": " << out.error;
        EXPECT_EQ(proxy.last().header("Proxy-Authorization"), "Basic dXNlcjpzM2NyZXQ=") << c.name;
    }
}

// A store that waits for the user (a keyring prompt) holds up neither reading the settings
// nor a second move; the password moves once the store answers.
TEST_F(ProxyPassword, AStoreThatWaitsHoldsUpNoReadOfTheSettings) {
    struct WaitingStore : MemorySecretStore {
        std::promise<void> answered;
        std::shared_future<void> answer = answered.get_future().share();
        void set(const std::string& name, const std::string& value) override {
            answer.wait();
            MemorySecretStore::set(name, value);
        }
    } waiting;
    install(waiting);
    std::ofstream(dir_ / "settings.json", std::ios::binary) << kHandWritten;
    auto moved = std::async(std::launch::async, [&] { moveProxyPasswordToStore(waiting); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the move waits on the store

    auto read = std::async(std::launch::async, [&] { return pageProxy(); });
    std::future_status readWhileWaiting = read.wait_for(std::chrono::seconds(5));
    waiting.answered.set_value();
    moved.get();
    ASSERT_EQ(readWhileWaiting, std::future_status::ready);
    EXPECT_EQ(read.get(), "http://user:s3cret@127.0.0.1:7890");  // still in the file: used as it is
    EXPECT_EQ(waiting.get(kProxyPasswordSecret), "s3cret");
    EXPECT_EQ(fileText().find("s3cret"), std::string::npos);
    EXPECT_EQ(pageProxy(), "http://user:••••@127.0.0.1:7890");
}

TEST_F(ProxyPassword, ModelRequestsAndTheUpdaterAuthenticateAtTheProxy) {
    TestServer proxy;  // answers as the model service would, through the proxy
    proxy.reply(200, R"({"choices":[{"message":{"content":"经代理"}}]})");
    std::string url = "http://user:s3cret@127.0.0.1:" + std::to_string(proxy.port());
    ASSERT_TRUE(saveProxy(url).ok);

    Json provider = {{"id", "custom"}, {"name", "测试服务"}, {"group", "provider"}, {"protocol", "openai"},
                     {"baseUrl", "http://models.example.invalid/v1"}, {"model", "m"}, {"needsKey", false}};
    CallOutcome out = call("AIComplete", Json::array({{{"provider", provider}, {"user", "u"}}}));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.result["text"], "经代理");
    SeenRequest seen = proxy.last();
    EXPECT_EQ(seen.target, "http://models.example.invalid/v1/chat/completions");
    EXPECT_EQ(seen.header("Proxy-Authorization"), "Basic dXNlcjpzM2NyZXQ=");  // user:s3cret

    EXPECT_EQ(updaterProxy(), url);
}

TEST_F(ProxyPassword, AgentsReceiveTheWholeProxyURL) {
    char tmpl[] = "/tmp/pavu-proxy-agent-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path bin = tmpl;
    fs::copy_file(fs::path(PAVU_TEST_DATA) / "ai/agents/claude", bin / "claude");
    fs::permissions(bin / "claude", fs::perms(0755));
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("AGENT_RECORD", (bin / "record").c_str(), 1);

    ASSERT_TRUE(saveProxy("http://user:s3cret@127.0.0.1:7890").ok);
    Json provider = {{"id", "cli-claude"}, {"name", "Claude Code"}, {"group", "agent"}, {"protocol", "cli"},
                     {"baseUrl", "local"}, {"model", ""}, {"needsKey", false}};
    CallOutcome out = call("AIComplete", Json::array({{{"provider", provider}, {"user", "u"}}}));
    EXPECT_TRUE(out.ok) << out.error;
    std::ifstream seen(bin / "record.proxy");
    std::string proxies((std::istreambuf_iterator<char>(seen)), {});
    EXPECT_EQ(proxies, "http://user:s3cret@127.0.0.1:7890|http://user:s3cret@127.0.0.1:7890");

    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("AGENT_RECORD");
    fs::remove_all(bin);
}
