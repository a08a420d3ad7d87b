/*
 * Tests the Studio methods that installStudio binds onto a Services object, calling each one by
 * its "Studio."-prefixed name through the method table, as an outside caller would. Each test gets
 * its own emptied temporary folder, named in the home environment variable, so saved settings land
 * in a settings.json the test can read back. Shortcut registration, proxy sync and the shell are
 * replaced by recorders. The tests can then see which side effects a call caused and in what
 * order, and check that a failed save leaves both the file and GetSettings at their earlier
 * values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "service/error.h"
#include "service/studio_surface.h"
#include "settings/settings.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

// Shell that records each call as a string, so tests can compare the exact sequence of window
// operations. runOnMain runs the function inline, so main-thread work finishes before the call
// returns.
struct RecordingShell : Shell {
    std::vector<std::string> calls;
    void showStudio() override { calls.push_back("show"); }
    void hideStudio() override { calls.push_back("hide"); }
    void emitEvent(const std::string& name, const Json&) override { calls.push_back("event " + name); }
    void updateTrayShortcut(const std::string& a) override { calls.push_back("tray shortcut " + a); }
    void updateTrayUpdateStatus(const std::string& p, const std::string& v) override { calls.push_back("tray update " + p + v); }
    void relaunch() override { calls.push_back("relaunch"); }
    void runOnMain(const std::function<void()>& fn) override { fn(); }
};

class StudioSurface : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so separate tests and concurrent
        // runs do not share a settings file. It is wiped first in case an earlier crashed run left
        // files behind.
        dir_ = fs::temp_directory_path() / ("pavu-studio-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("PAVU_HOME", dir_.c_str(), 1);
        sv.shell = &shell;
        // Every attempt is recorded before the check, so tests also see registrations that failed.
        // "Bad+Key" is the one accelerator that throws, which drives the failure path.
        sv.registerShortcut = [this](const std::string& a) {
            registered.push_back(a);
            if (a == "Bad+Key") throw Error("快捷键注册失败");
        };
        sv.syncUpdaterProxy = [this](const std::string& p) { proxies.push_back(p); };
        installStudio(sv);
    }
    void TearDown() override {
        ::unsetenv("PAVU_HOME");
        fs::remove_all(dir_);
    }
    // Arguments default to an empty array, meaning a call with no arguments.
    CallOutcome call(const std::string& name, const Json& args = Json::array()) {
        CallContext ctx;
        return sv.methods.invoke("Studio." + name, args, ctx);
    }
    // SaveSettings takes the record as its single positional argument.
    CallOutcome save(Json record) { return call("SaveSettings", Json::array({std::move(record)})); }
    // Returns the raw bytes of settings.json, or an empty string when the file does not exist.
    std::string fileText() const {
        std::ifstream in(dir_ / "settings.json", std::ios::binary);
        std::stringstream b;
        b << in.rdbuf();
        return b.str();
    }

    fs::path dir_;
    RecordingShell shell;
    Services sv;
    std::vector<std::string> registered, proxies;
};

}  // namespace

TEST_F(StudioSurface, AppInfoFallsBackToTheBuiltInVersion) {
    // Empty or whitespace-only reported versions fall back to the built-in "0.5.1", and padding is
    // trimmed, e.g. " 1.2.3 " becomes "1.2.3".
    for (auto [reported, expected] : std::vector<std::pair<std::string, std::string>>{
             {"", "0.5.1"}, {"   ", "0.5.1"}, {" 1.2.3 ", "1.2.3"}}) {
        sv.appVersion = reported;
        auto out = call("AppInfo");
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.result["version"], expected);
    }
    auto info = call("AppInfo").result;
    std::vector<std::string> keys;
    for (auto& [k, v] : info.items()) keys.push_back(k);
    // The expected key order is not alphabetical, so this also checks that the answer keeps
    // insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "openAtLogin", "updaterEnabled", "platform", "defaultExportDir"}));
    EXPECT_EQ(info["platform"], "linux");
    // With no openAtLogin callback set, the answer reports false.
    EXPECT_EQ(info["openAtLogin"], false);
    sv.openAtLogin = [] { return true; };
    sv.updaterEnabled = [] { return true; };
    info = call("AppInfo").result;
    EXPECT_EQ(info["openAtLogin"], true);
    EXPECT_EQ(info["updaterEnabled"], true);
}

TEST_F(StudioSurface, AboutLinksComeFromTheBuildAndOnlyWebAddressesCount) {
    struct Case {
        const char* download;
        const char* maker;
        const char* want;
    } cases[] = {
        {"", "", "{}"},
        {" https://pavu.example/download ", "", R"({"downloadPage":"https://pavu.example/download"})"},
        {"ftp://pavu.example/", "主页=javascript:alert(1);=https://a.example;空=", "{}"},
        {"", " 项目主页 = https://a.example/pavu ;问题反馈=http://b.example/issues?x=1;坏的;赞赏=file:///etc",
         R"({"makerLinks":[{"label":"项目主页","url":"https://a.example/pavu"},{"label":"问题反馈","url":"http://b.example/issues?x=1"}]})"},
    };
    // Only http and https addresses are kept; ftp, javascript and file values are dropped. Maker
    // entries with no "=", an empty label or an empty value are skipped, and labels and URLs are
    // trimmed. When nothing survives, the result is "{}".
    for (const auto& c : cases) EXPECT_EQ(aboutLinks(c.download, c.maker).dump(), c.want) << c.download << " | " << c.maker;

    // A build without them answers no links at all; set, they reach AppInfo.
    Json plain = call("AppInfo").result;
    // With neither set, the keys are left out entirely rather than sent empty.
    EXPECT_FALSE(plain.contains("downloadPage"));
    EXPECT_FALSE(plain.contains("makerLinks"));
    sv.downloadPage = "https://pavu.example/download";
    sv.makerLinks = "项目主页=https://a.example/pavu";
    Json info = call("AppInfo").result;
    EXPECT_EQ(info["downloadPage"], "https://pavu.example/download");
    EXPECT_EQ(info["makerLinks"].dump(), R"([{"label":"项目主页","url":"https://a.example/pavu"}])");
}

TEST_F(StudioSurface, WindowMethodsGoToTheShell) {
    // Each window method forwards straight to the shell, in call order.
    EXPECT_TRUE(call("HideWindow").ok);
    EXPECT_TRUE(call("RelaunchApp").ok);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"hide", "relaunch"}));
}

TEST_F(StudioSurface, SaveSettingsStoresNormalisedRecordAndAppliesProxy) {
    // dockMode is lowercased, proxy is trimmed, and the missing autoDownloadUpdate is filled in as
    // true. The returned record is the normalised one, and it matches both GetSettings and the
    // file.
    auto out = save({{"shortcut", "Ctrl+Shift+K"}, {"dockMode", "ALWAYS"}, {"proxy", " http://p:1 "}, {"autoCheckUpdate", false}});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.result.dump(),
              R"({"shortcut":"Ctrl+Shift+K","dockMode":"always","proxy":"http://p:1","autoCheckUpdate":false,"autoDownloadUpdate":true})");
    EXPECT_EQ(registered, std::vector<std::string>{"Ctrl+Shift+K"});
    EXPECT_EQ(proxies, std::vector<std::string>{"http://p:1"});
    EXPECT_EQ(call("GetSettings").result, out.result);
    EXPECT_EQ(Json::parse(fileText()), out.result);

    registered.clear();
    ASSERT_TRUE(save({{"shortcut", "Ctrl+Shift+K"}, {"exportDir", "/e"}}).ok);
    EXPECT_TRUE(registered.empty());  // unchanged shortcut is not registered again
}

TEST_F(StudioSurface, FailedShortcutRegistrationLeavesTheFileUntouched) {
    ASSERT_TRUE(save({{"shortcut", "Ctrl+K"}, {"exportDir", "/old"}}).ok);
    const std::string before = fileText();
    // Registration throws before anything is written. The Error text becomes the call's error, the
    // result is null, and both the file bytes and the loaded shortcut stay at the earlier values.
    auto out = save({{"shortcut", "Bad+Key"}, {"exportDir", "/new"}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "快捷键注册失败");
    EXPECT_TRUE(out.result.is_null());
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(call("GetSettings").result["shortcut"], "Ctrl+K");
}

TEST_F(StudioSurface, FailedWriteIsDeliveredAsTheCallsError) {
    // A directory named settings.json.tmp blocks the temporary file the writer needs, so the write
    // fails. The error names that path, and the proxy sync never runs.
    fs::create_directory(dir_ / "settings.json.tmp");
    auto out = save({{"shortcut", "Alt+CmdOrCtrl+P"}});
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find("settings.json.tmp"), std::string::npos);
    EXPECT_TRUE(proxies.empty());
}

TEST_F(StudioSurface, EnablingBackgroundWorkWakesTheUpdateLoopOnce) {
    struct Case {
        Json before, after;
        bool wakes;
    };
    // A wake-up is queued only when a save turns background work on: autoCheckUpdate going from
    // false to true, or autoDownloadUpdate going from false to true while checks are on. Turning
    // work off, or saving with no change, queues nothing. An absent flag counts as on.
    const std::vector<Case> cases = {
        {{{"autoCheckUpdate", false}}, {{"autoCheckUpdate", true}}, true},
        {{{"autoCheckUpdate", true}}, {{"autoCheckUpdate", false}}, false},
        {{{"autoCheckUpdate", true}, {"autoDownloadUpdate", false}}, {{"autoCheckUpdate", true}, {"autoDownloadUpdate", true}}, true},
        {{{"autoCheckUpdate", false}, {"autoDownloadUpdate", false}}, {{"autoCheckUpdate", false}, {"autoDownloadUpdate", true}}, false},
        {{{"autoCheckUpdate", true}}, {{"autoCheckUpdate", true}}, false},
        {{{"autoCheckUpdate", false}}, Json::object(), true},  // absent means on
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(save(c.before).ok);
        // A zero-length wait consumes any wake-up left by the first save, so pending() reflects
        // only the second save.
        sv.updateWake.waitFor(std::chrono::milliseconds(0), std::stop_token());  // drain
        ASSERT_TRUE(save(c.after).ok);
        EXPECT_EQ(sv.updateWake.pending(), c.wakes) << c.before.dump() << " -> " << c.after.dump();
    }

    // Two quick enabling saves queue a single wake-up.
    sv.updateWake.waitFor(std::chrono::milliseconds(0), std::stop_token());
    ASSERT_TRUE(save({{"autoCheckUpdate", false}}).ok);
    ASSERT_TRUE(save({{"autoCheckUpdate", true}}).ok);
    ASSERT_TRUE(save({{"autoCheckUpdate", true}, {"autoDownloadUpdate", false}}).ok);
    ASSERT_TRUE(save({{"autoCheckUpdate", true}, {"autoDownloadUpdate", true}}).ok);
    // Two enabling transitions happen before any wait, yet only the first wait succeeds, so
    // wake-ups coalesce rather than count.
    EXPECT_TRUE(sv.updateWake.waitFor(std::chrono::milliseconds(0), std::stop_token()));
    EXPECT_FALSE(sv.updateWake.waitFor(std::chrono::milliseconds(0), std::stop_token()));
}

TEST_F(StudioSurface, SaveSettingsRejectsANonRecord) {
    // No argument, a string argument and an array argument all fail the same record check, and
    // nothing reaches disk.
    for (const Json& bad : {Json::array(), Json::array({"x"}), Json::array({Json::array()})}) {
        auto out = call("SaveSettings", bad);
        EXPECT_FALSE(out.ok) << bad.dump();
        EXPECT_EQ(out.error, "argument 1 must be a settings object");
    }
    EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
}

TEST_F(StudioSurface, InternalOperationsAreNotCallable) {
    // Lowercase internal names and a doubly prefixed name are all unknown. The error echoes
    // "Studio." followed by exactly the name that was asked for.
    for (std::string name : {"registerShortcut", "loadSettings", "saveSettings", "appInfo", "Studio.AppInfo"}) {
        auto out = call(name);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.error, "method Studio." + name + " is not bound");
    }
}
