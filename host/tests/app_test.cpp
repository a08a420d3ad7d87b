/*
 * Checks the app layer's small helpers: argument parsing, the discard delay and its environment
 * override, tray update labels, saved window geometry, the single-instance lock and its hand-over,
 * module registration, software renderer detection and terminal escaping. Most tests loop over a
 * case table and tag each expectation with the input, so a failure names its row. The
 * single-instance tests create their own QCoreApplication and pump its events, since the hand-over
 * arrives as a Qt signal.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/app_args.h"
#include "app/discard_delay.h"
#include "app/single_instance.h"
#include "app/tray_labels.h"
#include "app/modules.h"
#include "app/scene_graph.h"
#include "app/window_state.h"
#include "service/services.h"
#include "service/terminal_text.h"

using namespace pavu;

TEST(AppArgs, MarkerAndBrowserMode) {
    struct Case {
        std::vector<std::string> in;
        bool login, serve;
        int port;
        std::string error;
    };
    // Parsed flags survive an error. "--port 80" without --serve still yields port 80 beside its
    // error, while a missing or out-of-range value leaves port 0.
    const std::vector<Case> cases = {
        {{}, false, false, 0, ""},
        {{"--login-start"}, true, false, 0, ""},
        {{"--serve"}, false, true, 0, ""},
        {{"--serve", "--port", "8123"}, false, true, 8123, ""},
        {{"--port=9000", "--serve", "--login-start"}, true, true, 9000, ""},
        {{"--serve", "--port"}, false, true, 0, "--port needs a number"},
        {{"--serve", "--port", "http"}, false, true, 0, "--port needs a number from 0 to 65535, not \"http\""},
        {{"--serve", "--port", "70000"}, false, true, 0, "--port needs a number from 0 to 65535, not \"70000\""},
        {{"--port", "80"}, false, false, 80, "--port is only for --serve"},
    };
    for (const auto& c : cases) {
        AppArgs a = parseAppArgs(c.in);
        std::string where = ::testing::PrintToString(c.in);
        EXPECT_EQ(a.loginStart, c.login) << where;
        EXPECT_EQ(a.serve, c.serve) << where;
        EXPECT_EQ(a.port, c.port) << where;
        EXPECT_EQ(a.error, c.error) << where;
    }
    // Arguments that are not recognised flags are collected in order in rest.
    EXPECT_EQ(parseAppArgs({"--login-start", "file.txt"}).rest, std::vector<std::string>{"file.txt"});
}

TEST(DiscardDelay, TheEnvironmentOverridesTheSettingOnlyWithACount) {
    using std::chrono::milliseconds, std::chrono::minutes;
    // The setting counts minutes and the environment string counts milliseconds. A setting of 0
    // means never, unless the environment gives a count. "0" gives an immediate delay. Any string
    // that is not purely digits (leading space, sign, unit, empty) falls back to the setting.
    EXPECT_EQ(discardDelay(5, nullptr), minutes(5));
    EXPECT_EQ(discardDelay(0, nullptr), std::nullopt);  // never
    EXPECT_EQ(discardDelay(0, "1500"), milliseconds(1500));
    EXPECT_EQ(discardDelay(15, "0"), milliseconds(0));
    for (const char* junk : {"", "-3", "12ms", " 12", "soon"}) EXPECT_EQ(discardDelay(15, junk), minutes(15)) << junk;
}

TEST(TrayLabels, UpdateItemFollowsThePhase) {
    struct Case {
        std::string phase, version, display;
    };
    // The version is trimmed, so " 0.6.0 " shows as v0.6.0. A blank version or any other phase
    // falls back to the plain check item. The display joins the label, " — " and the detail, then
    // the badge in brackets after two spaces.
    const std::vector<Case> cases = {
        {"ready", " 0.6.0 ", "重启并更新到 v0.6.0 — 已静默下载 · 退出也会生效  [就绪]"},
        {"downloading", "0.6.0", "正在下载更新 v0.6.0… — 后台静默下载增量包"},
        {"available", "0.6.0", "发现新版本 v0.6.0… — 点击查看更新内容  [新]"},
        {"ready", "  ", "检查更新…"},
        {"available", "", "检查更新…"},
        {"idle", "0.6.0", "检查更新…"},
        {"error", "0.6.0", "检查更新…"},
    };
    for (const auto& c : cases) EXPECT_EQ(trayItemDisplay(trayUpdateItem(c.phase, c.version)), c.display) << c.phase;
    TrayItemText ready = trayUpdateItem("ready", "1.0.0");
    EXPECT_EQ(ready.label, "重启并更新到 v1.0.0");
    EXPECT_EQ(ready.badge, "就绪");
    EXPECT_EQ(trayUpdateItem("downloading", "1").badge, "");
    // With an empty badge the brackets are left out entirely.
    EXPECT_EQ(trayItemDisplay({"从选中文字生成海报", "⌥⌘P", ""}), "从选中文字生成海报 — ⌥⌘P");
}

TEST(WindowState, RoundTripKeepsOtherKeysAndRejectsJunk) {
    QTemporaryDir dir;
    std::string path = QDir(dir.path()).filePath("window-state.json").toStdString();
    // A file that does not exist yet reads as no state.
    EXPECT_FALSE(readWindowState(path, "studio", 760, 560));
    // Writing one key keeps the others, as the read of "other" below confirms.
    writeWindowState(path, "other", {1, 2, 3, 4, false});
    writeWindowState(path, "studio", {10, 20, 1300, 800, true});
    auto s = readWindowState(path, "studio", 760, 560);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->x, 10);
    EXPECT_EQ(s->width, 1300);
    EXPECT_TRUE(s->maximized);
    EXPECT_TRUE(readWindowState(path, "other", 0, 0));

    writeWindowState(path, "studio", {0, 0, 100, 100, false});
    // A stored width of 100 is below the 760 minimum, so it comes back as 760.
    EXPECT_EQ(readWindowState(path, "studio", 760, 560)->width, 760);  // raised to the minimum

    // A coordinate given as a string, a zero width, or an entry that is not an object each reject
    // the whole entry.
    for (std::string junk : {"not json", R"({"studio":{"x":"1","y":0,"width":9,"height":9}})",
                             R"({"studio":{"x":0,"y":0,"width":0,"height":600}})", R"({"studio":[1,2]})"}) {
        std::ofstream(path) << junk;
        EXPECT_FALSE(readWindowState(path, "studio", 760, 560)) << junk;
    }
    // Nested far too deep is junk as well, and the next write replaces it.
    std::ofstream(path) << R"({"studio":{"x":0,"y":0,"width":900,"height":600},"deep":)" << std::string(100000, '[')
                        << std::string(100000, ']') << "}";
    // The 100000 nested brackets make the read report no state. The write that follows rewrites
    // the file, so the entry reads back again.
    EXPECT_FALSE(readWindowState(path, "studio", 760, 560));
    writeWindowState(path, "studio", {1, 2, 800, 600, false});
    EXPECT_EQ(readWindowState(path, "studio", 760, 560)->width, 800);
    std::ofstream(path) << R"({"studio":{"x":0,"y":0,"width":900,"height":600,"maximized":"yes"}})";
    // A non-boolean "maximized" does not reject the entry; it reads as false.
    EXPECT_FALSE(readWindowState(path, "studio", 760, 560)->maximized);
}

#ifndef _WIN32
TEST(WindowState, NeverWritesThroughALinkAtTheTemporaryPath) {
    QTemporaryDir dir;
    std::filesystem::path root = dir.path().toStdString();
    std::string path = (root / "window-state.json").string();
    std::ofstream(root / "victim.txt") << "keep me";
    // A link is planted at the temporary name beside the target. The write must leave what the
    // link points to untouched.
    std::filesystem::create_symlink(root / "victim.txt", path + ".tmp");
    writeWindowState(path, "studio", {1, 2, 800, 600, false});
    std::ifstream victim(root / "victim.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");
    EXPECT_EQ(readWindowState(path, "studio", 0, 0)->width, 800);
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    // symlink_status is used so that even a dangling link left at the temporary name would count
    // as present.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
}
#endif

TEST(SingleInstance, SecondStartHandsItsCommandLineOver) {
    int argc = 1;
    char name[] = "app_test";
    char* argv[] = {name, nullptr};
    // A QCoreApplication is needed so the first instance can receive the hand-over through the
    // event loop.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;

    SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire({}, "/"));
    QStringList got;
    QString gotDir;
    QObject::connect(&first, &SingleInstance::handedOver, [&](const QStringList& a, const QString& d) {
        got = a;
        gotDir = d;
    });

    // The second start runs on another thread, because its acquire only returns once the first
    // instance, served by this thread's event loop, has answered.
    auto second = std::async(std::launch::async, [&] {
        SingleInstance other(dir.path());
        return other.acquire({"--login-start", "x y"}, "/work");
    });
    while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) app.processEvents();
    EXPECT_FALSE(second.get());
    // The signal may come after acquire returns, so events are pumped for up to 50 rounds of 20
    // ms.
    for (int i = 0; i < 50 && got.isEmpty(); ++i) app.processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(got, (QStringList{"--login-start", "x y"}));
    EXPECT_EQ(gotDir, "/work");

    // Once released, the next start holds the lock itself.
    first.release();
    SingleInstance third(dir.path());
    EXPECT_TRUE(third.acquire({}, "/"));
}

TEST(SingleInstance, AFolderThatCannotBeWrittenIsAnErrorNotARunningInstance) {
    int argc = 1;
    char name[] = "app_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // A file named plain blocks creating the folder plain/Pavu. acquire must throw, naming the
    // lock file's path, rather than report that another instance is running.
    std::ofstream(QDir(dir.path()).filePath("plain").toStdString()) << "x";
    SingleInstance instance(QDir(dir.path()).filePath("plain/Pavu"));
    try {
        instance.acquire({}, "/");
        ADD_FAILURE() << "acquire did not fail";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot create " + QDir(dir.path()).filePath("plain/Pavu/instance.lock").toStdString() +
                      ": the folder cannot be written");
    }
}

TEST(Modules, BindEveryStudioMethod) {
    Services services;
    installModules(services);
    for (const char* name :
         {"AIComplete", "AITest", "AppInfo", "CheckUpdate", "ChooseExportDir", "CopyImage", "DetectAgents", "GetSettings",
          "GetUpdateStatus", "GrantAccess", "HasAPIKey", "HasAPIKeys", "HideWindow", "InstallUpdate", "ListProviderModels",
          "OpenExternal", "OpenFolder", "PickDeckFolder", "PickSaveFile", "RelaunchApp", "Reveal", "SaveFolder", "SaveFolderAdd", "SaveFolderBegin",
          "SaveFolderCancel", "SaveFolderFinish", "SaveImage", "SaveSettings", "SetAPIKey", "SetOpenAtLogin", "SetShortcut",
          "SkipUpdateVersion", "Status", "Take"}) {
        // Every method is looked up with the "Studio." prefix.
        EXPECT_TRUE(services.methods.has(std::string("Studio.") + name)) << name;
    }
}

TEST(SceneGraph, OnlyCpuRasterisersCountAsSoftwareOpenGl) {
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"GDI Generic", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon Pro 5500M OpenGL Engine", false},
        {"", false},  // no context: left to Qt as before
    };
    for (const auto& [renderer, software] : cases) EXPECT_EQ(pavu::isSoftwareOpenGl(renderer), software) << renderer;
}

TEST(TerminalText, ControlCharactersAreShownNotObeyed) {
    struct Case {
        std::string raw, shown;
    } cases[] = {
        {"font \"x\x1b[2J\x1b]0;title\x07\"", "font \"x\\x1b[2J\\x1b]0;title\\x07\""},
        {"two\nlines\r", "two\\x0alines\\x0d"},
        {"tab\tdel\x7f", "tab\\x09del\\x7f"},
        {"c1 \xC2\x9B" "31m", "c1 \\u009b31m"},
        {"bad \xff\xC2", "bad \\xff\\xc2"},
        {"中文 · 配方 🎨 \xC2\xA0", "中文 · 配方 🎨 \xC2\xA0"},
    };
    for (const auto& c : cases) EXPECT_EQ(terminalText(c.raw), c.shown) << c.raw;
}

