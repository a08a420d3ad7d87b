/*
 * Tests for key handling: whitespace and UTF-8 helpers, environment variable names, lookup order
 * (environment, then the store), and the checks setAPIKey makes. `BrokenStore` shows that lookups
 * swallow store failures, while writes report them. The `SystemSecretStore` suite starts a private
 * D-Bus session and gnome-keyring-daemon once for all its tests, in a temporary home, and runs the
 * real system store against it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "ai/keys.h"
#include "ai/text.h"
#include "service/error.h"
#include "private_bus.h"

extern char** environ;
using namespace pavu;
namespace fs = std::filesystem;

namespace {

EnvLookup fakeEnv(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Returns the what() of a thrown std::exception, or "<no error>" when fn returns normally.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// A store that is there but broken.
class BrokenStore : public SecretStore {
public:
    // Every operation throws pavu::Error("store down"), including get and remove.
    std::optional<std::string> get(const std::string&) override { throw Error("store down"); }
    void set(const std::string&, const std::string&) override { throw Error("store down"); }
    void remove(const std::string&) override { throw Error("store down"); }
};

}  // namespace

TEST(Text, TrimAndCuts) {
    // Ideographic space U+3000 and no-break space U+00A0 count as space too.
    EXPECT_EQ(trimSpace("\t\u3000 a b \n\u00a0"), "a b");
    EXPECT_EQ(trimSpace(" \n "), "");
    // 中 is three bytes starting at byte 2, so a 3-byte cut splits it. By default the split
    // character becomes U+FFFD; with false it is dropped.
    EXPECT_EQ(cutUTF8("ab中", 3), "ab\xEF\xBF\xBD");
    EXPECT_EQ(cutUTF8("ab中", 3, false), "ab");
    EXPECT_EQ(cutUTF8("ab中", 5), "ab中");
    // The literal is split after \xff so the hex escape does not swallow 'b'. Each byte of the
    // cut-short \xe4\xb8 gets its own U+FFFD.
    EXPECT_EQ(validUTF8("a\xff" "b\xe4\xb8"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(KeyEnvironment, VariableNames) {
    // Upper-cased, with '-' and '.' turned into '_'. The two CJK characters, three bytes each,
    // give one underscore each.
    EXPECT_EQ(apiKeyEnvName("google-gemini"), "PAVU_API_KEY_GOOGLE_GEMINI");
    EXPECT_EQ(apiKeyEnvName("custom"), "PAVU_API_KEY_CUSTOM");
    EXPECT_EQ(apiKeyEnvName("qwen-cn"), "PAVU_API_KEY_QWEN_CN");
    EXPECT_EQ(apiKeyEnvName("我的ai.2"), "PAVU_API_KEY___AI_2");  // one underscore per character
    EXPECT_EQ(conventionalKeyEnvName("qwen-cn"), "DASHSCOPE_API_KEY");
    EXPECT_EQ(conventionalKeyEnvName("doubao"), "ARK_API_KEY");
    EXPECT_EQ(conventionalKeyEnvName("custom"), "");
}

TEST(KeyLookup, EnvironmentWinsOverTheStore) {
    MemorySecretStore store;
    store.set("apikey:deepseek", "stored");
    struct Case {
        std::map<std::string, std::string> env;
        std::string id, want;
    } cases[] = {
        {{{"PAVU_API_KEY_DEEPSEEK", "first"}, {"DEEPSEEK_API_KEY", "second"}}, "deepseek", "first"},
        {{{"DEEPSEEK_API_KEY", "  spaced  "}}, " deepseek ", "spaced"},
        {{{"PAVU_API_KEY_DEEPSEEK", "   "}, {"DEEPSEEK_API_KEY", "second"}}, "deepseek", "second"},
        {{}, "deepseek", "stored"},
        {{{"PAVU_API_KEY_QWEN_CN", "q1"}, {"DASHSCOPE_API_KEY", "q2"}}, "qwen-cn", "q1"},
        {{{"DASHSCOPE_API_KEY", "q2"}}, "qwen-cn", "q2"},
        {{{"OPENAI_API_KEY", "o"}}, "custom", ""},
        {{{"PAVU_API_KEY_", "x"}}, "  ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(getAPIKey(c.id, store, fakeEnv(c.env)), c.want) << c.id;

    BrokenStore broken;
    // A failing store reads as no key, and an environment key still works.
    EXPECT_EQ(getAPIKey("deepseek", broken, fakeEnv({})), "");
    EXPECT_EQ(getAPIKey("deepseek", broken, fakeEnv({{"DEEPSEEK_API_KEY", "e"}})), "e");
}

TEST(KeyStorage, SetTrimsDeletesAndValidates) {
    MemorySecretStore store;
    auto none = fakeEnv({});
    EXPECT_EQ(errorOf([&] { setAPIKey("   ", "k", store); }), "服务商 ID 不能为空");
    // The id and key are trimmed before storing, and a blank key removes the entry. Removing a key
    // that was never stored is no error.
    setAPIKey(" openai ", "  sk-1 \n", store);
    EXPECT_EQ(store.get("apikey:openai"), "sk-1");
    setAPIKey("openai", "   ", store);
    EXPECT_EQ(store.get("apikey:openai"), std::nullopt);
    EXPECT_EQ(errorOf([&] { setAPIKey("never-stored", "", store); }), "<no error>");
    store.set("apikey:x", "k\n");
    EXPECT_EQ(getAPIKey("x", store, none), "k");
    // 2561 characters are refused with a message naming 2560, and exactly 2560 are accepted. A
    // 250-character id is refused with a message containing 256.
    EXPECT_NE(errorOf([&] { setAPIKey("x", std::string(2561, 'k'), store); }).find("2560"), std::string::npos);
    EXPECT_NE(errorOf([&] { setAPIKey(std::string(250, 'i'), "k", store); }).find("256"), std::string::npos);
    EXPECT_EQ(errorOf([&] { setAPIKey("x", std::string(2560, 'k'), store); }), "<no error>");
    BrokenStore broken;
    // Store failures reach the caller of setAPIKey, even for a removal.
    EXPECT_EQ(errorOf([&] { setAPIKey("x", "", broken); }), "store down");
}

// Without a key store the message says how to give the key instead.
TEST(KeyStorage, AMissingStoreNamesTheEnvironmentVariables) {
    // Only set fails, with the store's own message. setAPIKey appends a hint naming both
    // variables, or only the PAVU one when the id has no conventional name.
    struct NoStore : BrokenStore {
        void set(const std::string&, const std::string&) override { throw Error("系统密钥库不可用：no secret service"); }
    } none;
    EXPECT_EQ(errorOf([&] { setAPIKey("deepseek", "sk-1", none); }),
              "系统密钥库不可用：no secret service。可以改用环境变量 PAVU_API_KEY_DEEPSEEK 或 DEEPSEEK_API_KEY 提供 Key，设置后重启 Pavu");
    EXPECT_EQ(errorOf([&] { setAPIKey("custom", "sk-1", none); }),
              "系统密钥库不可用：no secret service。可以改用环境变量 PAVU_API_KEY_CUSTOM 提供 Key，设置后重启 Pavu");
}

TEST(KeyLookup, NamesTheVariableAKeyComesFrom) {
    // A blank PAVU variable is passed over, so the conventional name is reported; with neither set
    // the result is "".
    EXPECT_EQ(envAPIKeyName("deepseek", fakeEnv({{"DEEPSEEK_API_KEY", "k"}})), "DEEPSEEK_API_KEY");
    EXPECT_EQ(envAPIKeyName("deepseek", fakeEnv({{"PAVU_API_KEY_DEEPSEEK", " "}, {"DEEPSEEK_API_KEY", "k"}})), "DEEPSEEK_API_KEY");
    EXPECT_EQ(envAPIKeyName("deepseek", fakeEnv({{"PAVU_API_KEY_DEEPSEEK", "k"}})), "PAVU_API_KEY_DEEPSEEK");
    EXPECT_EQ(envAPIKeyName("deepseek", fakeEnv({})), "");
}

// The system credential store, for real: a private D-Bus session with GNOME Keyring.
class SystemSecretStore : public ::testing::Test {
protected:
    // HOME, XDG_RUNTIME_DIR, XDG_DATA_HOME and XDG_CONFIG_HOME all point into the temp folder, so
    // the daemon keeps its keyring there. The runtime folder is 0700, as the XDG rules require.
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/pavu-keyring-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms(0700));
        setenv("HOME", (dir_ / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ / "home/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "home/.config").c_str(), 1);

        // An empty bus address means the private dbus-daemon did not start.
        bus_ = test_bus::startPrivateBus();
        ASSERT_FALSE(bus_.address.empty()) << "dbus-daemon did not start";

        // The keyring daemon reads the login password (empty) from standard input.
        int in[2];
        // The daemon gets the pipe's read end as stdin and closes its own copy of the write end.
        // The parent then closes the read end, writes the empty password with "\n", and closes the
        // write end so the daemon sees EOF.
        ASSERT_EQ(pipe(in), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        const char* argv[] = {"gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground", nullptr};
        int rc = posix_spawnp(&keyringPid_, "gnome-keyring-daemon", &actions, nullptr, const_cast<char**>(argv),
                              environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        ASSERT_EQ(rc, 0) << "cannot start gnome-keyring-daemon";
        ASSERT_EQ(write(in[1], "\n", 1), 1);
        close(in[1]);

        bool up = false;
        // Asks the bus up to 100 times, 50 ms apart (about 5 s), whether org.freedesktop.secrets
        // has an owner yet.
        for (int i = 0; i < 100 && !up; ++i) {
            FILE* q = popen("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                            "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null", "r");
            char buf[256];
            std::string reply;
            while (q && fgets(buf, sizeof buf, q)) reply += buf;
            if (q) pclose(q);
            up = reply.find("boolean true") != std::string::npos;
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(up) << "the Secret Service did not come up on the private bus";
    }

    static void TearDownTestSuite() {
        // The daemon gets SIGTERM before the bus stops, and is reaped with waitpid after.
        if (keyringPid_ > 0) kill(keyringPid_, SIGTERM);
        bus_.stop();
        if (keyringPid_ > 0) waitpid(keyringPid_, nullptr, 0);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void SetUp() override {
        // A failed suite set-up must fail every test, never skip it.
        ASSERT_GT(keyringPid_, 0) << "no Secret Service";
    }

    // Static members are shared by every test in the suite and set up once.
    static inline fs::path dir_;
    static inline pid_t keyringPid_ = 0;
    static inline test_bus::PrivateBus bus_;
};

TEST_F(SystemSecretStore, StoresReplacesAndRemoves) {
    SecretStore& store = systemSecretStore();
    EXPECT_EQ(store.get("apikey:none"), std::nullopt);
    store.set("apikey:deepseek", "sk-one");
    // A second set under the same name replaces the value.
    store.set("apikey:deepseek", "sk-two");
    store.set("apikey:openai", "sk-openai");
    EXPECT_EQ(store.get("apikey:deepseek"), "sk-two");
    EXPECT_EQ(store.get("apikey:openai"), "sk-openai");
    store.remove("apikey:deepseek");
    EXPECT_EQ(store.get("apikey:deepseek"), std::nullopt);
    store.remove("apikey:deepseek");  // missing counts as removed
    EXPECT_EQ(store.get("apikey:openai"), "sk-openai");
    // Removed so the next test starts without this entry.
    store.remove("apikey:openai");
}

TEST_F(SystemSecretStore, EntriesCarryTheApplicationAndName) {
    // The key is trimmed on the way in. secret-tool finds it by the application and name
    // attributes, and the expected value has no trailing newline.
    setAPIKey("moonshot", " sk-moon\n", systemSecretStore());
    FILE* q = popen("secret-tool lookup application ai.verasi.pavu name apikey:moonshot", "r");
    ASSERT_NE(q, nullptr);
    char buf[256] = {0};
    std::string value = fgets(buf, sizeof buf, q) ? buf : "";
    pclose(q);
    EXPECT_EQ(value, "sk-moon");
    setAPIKey("moonshot", "", systemSecretStore());
    EXPECT_EQ(systemSecretStore().get("apikey:moonshot"), std::nullopt);
}

TEST_F(SystemSecretStore, LookupTrimsAndEnvironmentWins) {
    // Stored raw with its newline, which getAPIKey trims on read; an environment key still wins.
    systemSecretStore().set("apikey:xai", "stored-key\n");
    EXPECT_EQ(getAPIKey("xai", systemSecretStore(), fakeEnv({})), "stored-key");
    EXPECT_EQ(getAPIKey("xai", systemSecretStore(), fakeEnv({{"XAI_API_KEY", "env-key"}})), "env-key");
    EXPECT_NE(errorOf([&] { setAPIKey("xai", std::string(2561, 'k'), systemSecretStore()); }).find("2560"),
              std::string::npos);
    // The refused 2561-character key left the earlier stored value untouched, newline and all.
    EXPECT_EQ(systemSecretStore().get("apikey:xai"), "stored-key\n");
    std::string big(2560, 'b');
    // Exactly 2560 characters are stored and come back unchanged; the entry is cleared after.
    setAPIKey("xai", big, systemSecretStore());
    EXPECT_EQ(getAPIKey("xai", systemSecretStore(), fakeEnv({})), big);
    setAPIKey("xai", "", systemSecretStore());
}
