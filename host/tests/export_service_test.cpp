/*
 * Tests ExportService without a desktop. Dialogs come from FakeDialogs, which records each request
 * and returns a preset answer. xdg-open is a script put first on PATH that appends its argument to
 * a log. The fixture points HOME, PAVU_HOME and XDG_CONFIG_HOME into a per-process root, points
 * the session bus at a missing socket, and restores the saved variables afterwards. Each test
 * writes settings first, then calls save, folder-upload, open or autostart methods and checks the
 * files on disk, the recorded dialog requests and the log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "export/export_service.h"
#include "platform/autostart.h"
#include "service/error.h"
#include "settings/settings.h"
#include "test_files.h"

using namespace pavu;
using namespace std::chrono_literals;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

namespace {

using pavu::test_files::readFile;

// Both dialogs return the same answer, so a test sets it before the call that should ask.
// saveCalls and folderCalls keep the proposal or options of every request, in call order.
class FakeDialogs : public ExportDialogs {
public:
    std::string answer;  // what the user picks; empty: cancel
    std::vector<std::string> saveCalls;
    std::vector<FolderDialogOptions> folderCalls;
    std::string saveFile(const std::string& proposed) override {
        saveCalls.push_back(proposed);
        return answer;
    }
    std::string chooseFolder(const FolderDialogOptions& o) override {
        folderCalls.push_back(o);
        return answer;
    }
};

// A private home, settings folder, autostart folder and an xdg-open that only records
// what it was asked to open.
class ExportServiceTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("pavu-export-svc-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "home");
        openLog_ = root_ / "opened.txt";
        // The fake opener appends its first argument as one line, so each request the service
        // makes to it adds exactly one line to the log.
        std::ofstream(root_ / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << openLog_.string() << "'\n";
        fs::permissions(root_ / "bin" / "xdg-open", fs::perms(0755));
        // A null pointer marks a variable that was unset, and TearDown unsets it again.
        saved_ = {{"PATH", getenv("PATH")}, {"HOME", getenv("HOME")}, {"PAVU_HOME", getenv("PAVU_HOME")},
                  {"XDG_CONFIG_HOME", getenv("XDG_CONFIG_HOME")}, {"DBUS_SESSION_BUS_ADDRESS", getenv("DBUS_SESSION_BUS_ADDRESS")}};
        // The fake bin folder goes first on PATH, so the service finds the fake xdg-open before
        // any real one.
        setenv("PATH", ((root_ / "bin").string() + ":" + getenv("PATH")).c_str(), 1);
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("PAVU_HOME", (root_ / "pavu").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);  // no file manager: Reveal opens the folder
        // The service takes ownership of the dialogs. A raw pointer is kept so tests can set
        // answers and read the recorded calls.
        auto d = std::make_unique<FakeDialogs>();
        dialogs_ = d.get();
        svc_ = std::make_unique<ExportService>(services_, std::move(d));
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
        fs::remove_all(root_);
    }

    // Reads the stored settings, changes only the three export fields and saves them. saveSettings
    // can throw, as the relative-folder check below expects.
    void settings(const std::string& exportDir, bool autoSave, bool autoReveal) {
        Settings s = loadSettings();
        s.exportDir = exportDir;
        s.autoSaveToDefault = autoSave;
        s.autoRevealExport = autoReveal;
        saveSettings(s);
    }

    // Lines handed to xdg-open, in any order: each runs detached.
    std::vector<std::string> opened(size_t expected) {
        // Re-reads the log up to 200 times, 10 ms apart, until it has at least `expected` lines,
        // which is about 2 s at most. When expected is 0, it also waits a further 200 ms, so a
        // late, unwanted open would still show.
        std::vector<std::string> lines;
        for (int i = 0; i < 200; i++) {
            lines.clear();
            std::ifstream in(openLog_);
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            if (lines.size() >= expected) break;
            std::this_thread::sleep_for(10ms);
        }
        if (expected == 0) std::this_thread::sleep_for(200ms);
        return lines;
    }

    // Returns the message of a thrown Error, or an empty string when the call succeeds.
    std::string errorOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    fs::path root_, openLog_;
    std::vector<std::pair<const char*, const char*>> saved_;
    Services services_;
    FakeDialogs* dialogs_ = nullptr;
    std::unique_ptr<ExportService> svc_;
};

}  // namespace

TEST_F(ExportServiceTest, DirectSaveWritesIntoTheExportFolderAndReveals) {
    fs::path exports = root_ / "exports";
    // The stored folder has spaces around it, which must be trimmed. A direct save asks no dialog,
    // cleans and numbers the name, and with automatic reveal opens the export folder once per
    // save.
    settings("  " + exports.string() + "  ", true, true);
    std::string first = svc_->saveImage("a/b:c*.png", "png1");
    std::string second = svc_->saveImage("a/b:c*.png", "png2");
    EXPECT_EQ(first, (exports / "a-b-c-.png").string());
    EXPECT_EQ(second, (exports / "a-b-c--2.png").string());
    EXPECT_EQ(readFile(second), "png2");
    EXPECT_TRUE(dialogs_->saveCalls.empty());
    EXPECT_EQ(opened(2), (std::vector<std::string>{exports.string(), exports.string()}));
}

TEST_F(ExportServiceTest, DialogSaveProposesTheExportFolderAndReplacesTheChosenFile) {
    // With no export folder and direct save off, an empty name is proposed as
    // ~/Downloads/Pavu海报.png. The existing file the user chose is replaced.
    settings("", false, false);
    fs::path chosen = root_ / "picked.png";
    std::ofstream(chosen) << "old";
    dialogs_->answer = chosen.string();
    EXPECT_EQ(svc_->saveImage("", "new"), chosen.string());
    EXPECT_EQ(readFile(chosen), "new");
    EXPECT_EQ(dialogs_->saveCalls, std::vector<std::string>{(root_ / "home" / "Downloads" / "Pavu海报.png").string()});

    // An empty answer means cancel: the result is empty, nothing is written and nothing is opened.
    dialogs_->answer = "";
    EXPECT_EQ(svc_->saveImage("x.png", "cancelled"), "");
    EXPECT_FALSE(fs::exists(root_ / "home" / "Downloads" / "x.png"));
    EXPECT_TRUE(opened(0).empty());
}

// A file that takes a while to make (a PDF) is asked for first; the write then goes there
// without another dialog, checked again, replacing only what the dialog let the user pick.
TEST_F(ExportServiceTest, PickSaveFileAsksFirstAndSaveImageWritesThere) {
    // A cancelled pick returns empty. Each pick proposes the cleaned name in Downloads, so 周/报.pdf
    // becomes 周-报.pdf.
    settings("", false, false);
    dialogs_->answer = "";
    EXPECT_EQ(svc_->pickSaveFile("周/报.pdf"), "");
    fs::path chosen = root_ / "chosen" / "mine.pdf";
    fs::create_directories(chosen.parent_path());
    std::ofstream(chosen) << "old";
    dialogs_->answer = chosen.string();
    EXPECT_EQ(svc_->pickSaveFile("周/报.pdf"), chosen.string());
    EXPECT_EQ(dialogs_->saveCalls, std::vector<std::string>(2, (root_ / "home" / "Downloads" / "周-报.pdf").string()));
    EXPECT_EQ(readFile(chosen), "old");  // asking writes nothing

    // Passing the picked path as the third argument writes there without a dialog and replaces the
    // file.
    EXPECT_EQ(svc_->saveImage("周报.pdf", "new", chosen.string()), chosen.string());
    EXPECT_EQ(readFile(chosen), "new");
    EXPECT_EQ(dialogs_->saveCalls.size(), 2u);  // no second dialog

    // The dialog's answer is used once: another write to it, or to a path no dialog gave,
    // goes beside what is there.
    EXPECT_EQ(svc_->saveImage("周报.pdf", "again", chosen.string()), (root_ / "chosen" / "mine-2.pdf").string());
    EXPECT_EQ(readFile(chosen), "new");
    fs::path unasked = root_ / "elsewhere" / "x.pdf";
    // A path that no dialog returned is used only because nothing exists there yet, and its
    // missing parent folder is created.
    EXPECT_EQ(svc_->saveImage("周报.pdf", "made", unasked.string()), unasked.string());
    EXPECT_EQ(readFile(unasked), "made");
    EXPECT_EQ(dialogs_->saveCalls.size(), 2u);

    // Relative paths and URLs are refused, with the given text echoed in the message.
    for (const std::string bad : {"relative/x.pdf", "https://example.com/x.pdf", "mailto:someone"})
        EXPECT_EQ(errorOf([&] { svc_->saveImage("周报.pdf", "a", bad); }), "保存位置必须是本机文件的完整路径：" + bad) << bad;
}

TEST_F(ExportServiceTest, DirectSaveWithoutAnyFolderFallsBackToTheDialog) {
    // Direct save is on, but with no export folder and no HOME there is no folder to save into.
    // The dialog opens instead, proposing just the name.
    settings("", true, false);
    unsetenv("HOME");
    dialogs_->answer = "";
    EXPECT_EQ(svc_->saveImage("x.png", "b"), "");
    EXPECT_EQ(dialogs_->saveCalls, std::vector<std::string>{"x.png"});
}

TEST_F(ExportServiceTest, SaveFolderDialogAndDirectPaths) {
    settings("", false, true);
    // An empty file list fails before any dialog is shown.
    EXPECT_EQ(errorOf([&] { svc_->saveFolder("周报", {}); }), "没有可导出的图片");
    EXPECT_TRUE(dialogs_->folderCalls.empty());

    // The dialog's answer is the parent folder. The set goes into a new subfolder named after the
    // cleaned set name, and automatic reveal opens the parent, not the new subfolder.
    dialogs_->answer = (root_ / "chosen").string();
    fs::create_directories(dialogs_->answer);
    std::string path = svc_->saveFolder("周/报", {{"", "a"}, {"", "b"}});
    EXPECT_EQ(path, (root_ / "chosen" / "周-报").string());
    ASSERT_EQ(dialogs_->folderCalls.size(), 1u);
    const auto& o = dialogs_->folderCalls[0];
    EXPECT_EQ(o.title, "选择导出位置");
    EXPECT_EQ(o.button, "导出到这里");
    EXPECT_EQ(o.message, "将在所选目录下创建文件夹「周-报」并保存 2 张图片");
    EXPECT_EQ(o.startDir, (root_ / "home" / "Downloads").string());
    EXPECT_EQ(readFile(fs::path(path) / "poster-02.png"), "b");
    EXPECT_EQ(opened(1), std::vector<std::string>{(root_ / "chosen").string()});

    settings((root_ / "new" / "exports").string(), true, false);
    // With direct save on, the missing export folder is created. An empty set name falls back to
    // Pavu海报, and reusing it gives Pavu海报-2.
    EXPECT_EQ(svc_->saveFolder("", {{"", "a"}}), (root_ / "new" / "exports" / "Pavu海报").string());
    EXPECT_EQ(svc_->saveFolder("", {{"", "a"}}), (root_ / "new" / "exports" / "Pavu海报-2").string());
}

// The deck's place is asked before its cards are drawn; the write then goes there without
// another dialog, checked again, never into an existing folder.
TEST_F(ExportServiceTest, PickDeckFolderAsksFirstAndSaveFolderWritesThere) {
    settings("", false, false);
    dialogs_->answer = "";
    // The count passed in (3) appears in the dialog message, and a cancelled pick returns empty.
    EXPECT_EQ(svc_->pickDeckFolder("周/报", 3), "");
    dialogs_->answer = (root_ / "chosen").string();
    EXPECT_EQ(svc_->pickDeckFolder("周/报", 3), dialogs_->answer);
    ASSERT_EQ(dialogs_->folderCalls.size(), 2u);
    const auto& o = dialogs_->folderCalls[1];
    EXPECT_EQ(o.title, "选择导出位置");
    EXPECT_EQ(o.button, "导出到这里");
    EXPECT_EQ(o.message, "将在所选目录下创建文件夹「周-报」并保存 3 张图片");
    EXPECT_EQ(o.startDir, (root_ / "home" / "Downloads").string());
    EXPECT_FALSE(fs::exists(root_ / "chosen"));  // asking writes nothing

    // the chosen folder is gone by the time the cards are ready: it is made again
    std::string first = svc_->saveFolder("周/报", {{"a.png", "a"}}, (root_ / "chosen").string());
    EXPECT_EQ(first, (root_ / "chosen" / "周-报").string());
    EXPECT_EQ(readFile(fs::path(first) / "a.png"), "a");
    // Reusing the same place gives 周-报-2, and the first folder's files are left as they were.
    EXPECT_EQ(svc_->saveFolder("周/报", {{"a.png", "b"}}, (root_ / "chosen").string()), (root_ / "chosen" / "周-报-2").string());
    EXPECT_EQ(readFile(fs::path(first) / "a.png"), "a");
    EXPECT_EQ(dialogs_->folderCalls.size(), 2u);  // no second dialog

    // Relative paths and URLs are refused. A regular file at the place makes folder creation fail.
    // An empty set is refused even when a place is given.
    for (const std::string bad : {"relative/place", "https://example.com/x", "mailto:someone"}) {
        EXPECT_EQ(errorOf([&] { svc_->saveFolder("周报", {{"a.png", "a"}}, bad); }), "导出位置必须是本机文件夹的完整路径：" + bad) << bad;
    }
    std::ofstream(root_ / "file") << "x";
    EXPECT_THAT(errorOf([&] { svc_->saveFolder("周报", {{"a.png", "a"}}, (root_ / "file").string()); }),
                ::testing::StartsWith("无法创建文件夹 "));
    EXPECT_EQ(errorOf([&] { svc_->saveFolder("周报", {}, (root_ / "chosen").string()); }), "没有可导出的图片");
}

TEST_F(ExportServiceTest, ChooseExportDirStartsInTheExportFolder) {
    // The dialog starts in the configured folder, and the answer is returned without being stored
    // in the settings.
    settings((root_ / "mine").string(), false, false);
    dialogs_->answer = "/somewhere";
    EXPECT_EQ(svc_->chooseExportDir(), "/somewhere");
    ASSERT_EQ(dialogs_->folderCalls.size(), 1u);
    EXPECT_EQ(dialogs_->folderCalls[0].title, "选择默认导出位置");
    EXPECT_EQ(dialogs_->folderCalls[0].button, "设为默认位置");
    EXPECT_EQ(dialogs_->folderCalls[0].message, "");
    EXPECT_EQ(dialogs_->folderCalls[0].startDir, (root_ / "mine").string());
    EXPECT_EQ(loadSettings().exportDir, (root_ / "mine").string());  // not stored here
}

TEST_F(ExportServiceTest, OpenFolderCreatesTheDownloadsFolderOrFailsWithoutOne) {
    settings("", false, false);
    // A blank argument means the default folder, here Downloads, which is created if missing. A
    // given folder is created too. Both are handed to xdg-open, in either order.
    svc_->openFolder("  ");
    fs::path downloads = root_ / "home" / "Downloads";
    EXPECT_TRUE(fs::is_directory(downloads));
    svc_->openFolder((root_ / "given").string());
    EXPECT_TRUE(fs::is_directory(root_ / "given"));
    EXPECT_THAT(opened(2), UnorderedElementsAre(downloads.string(), (root_ / "given").string()));

    // Without HOME and with no export folder set, there is no folder to open, so the call throws.
    unsetenv("HOME");
    EXPECT_EQ(errorOf([&] { svc_->openFolder(""); }), "未找到可用的导出目录");
}

TEST_F(ExportServiceTest, OpenExternalOpensOnlyWebAddresses) {
    // Only http and https addresses with a host are accepted.
    for (const char* refused : {"file:///etc/passwd", "mailto:a@example.com", "", "   ", "javascript:alert(1)",
                                "pavu://studio/", "https://", "example.com/page", "ftp://example.com/"}) {
        EXPECT_EQ(errorOf([&] { svc_->openExternal(refused); }), "仅支持打开 http/https 链接") << refused;
    }
    // The accepted address is trimmed, its scheme and host are lower-cased, and the space and
    // non-ASCII characters are percent-encoded before it reaches xdg-open.
    svc_->openExternal("  HTTPS://Example.com/a b?q=中文#top ");
    svc_->openExternal("http://127.0.0.1:8080/x");
    EXPECT_THAT(opened(2),
                UnorderedElementsAre("https://example.com/a%20b?q=%E4%B8%AD%E6%96%87#top", "http://127.0.0.1:8080/x"));

    // Without a display there is no browser to hand the address to: an error, not success.
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // Copies are kept because unsetenv may invalidate pointers returned by getenv. A variable is
    // put back only if it was set before.
    std::string keptDisplay = display ? display : "", keptWayland = wayland ? wayland : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(errorOf([&] { svc_->openExternal("https://example.com/"); }), "没有可用的桌面浏览器，无法打开链接：https://example.com/");
    if (display) setenv("DISPLAY", keptDisplay.c_str(), 1);
    if (wayland) setenv("WAYLAND_DISPLAY", keptWayland.c_str(), 1);
}

TEST_F(ExportServiceTest, OpenAtLoginEntryAndItsDisabledMark) {
    // The entry under XDG_CONFIG_HOME/autostart runs the current executable, quoted, with
    // --login-start. Each setOpenAtLogin call returns the resulting state as checked here. A
    // Hidden=true line makes openAtLogin report off. Enabling again gives true, disabling removes
    // the file and gives false, and disabling twice stays false.
    EXPECT_FALSE(openAtLogin());
    EXPECT_TRUE(svc_->setOpenAtLogin(true));
    fs::path entry = root_ / "config" / "autostart" / "ai.verasi.pavu.desktop";
    std::string text = readFile(entry);
    EXPECT_NE(text.find("Exec=\"" + currentExecutable() + "\" --login-start\n"), std::string::npos) << text;

    // The desktop's start-up settings hide the entry: reported off, and turning it on again clears that.
    std::ofstream(entry, std::ios::app) << "Hidden=true\n";
    EXPECT_FALSE(openAtLogin());
    EXPECT_TRUE(svc_->setOpenAtLogin(true));
    EXPECT_FALSE(svc_->setOpenAtLogin(false));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(svc_->setOpenAtLogin(false));
}

TEST_F(ExportServiceTest, OnlyAbsoluteLocalPathsAreOpenedOrRevealed) {
    fs::path cwd = fs::current_path();
    // The test runs from root_, so a relative path that was wrongly accepted would be created
    // there, which the loop after it checks.
    fs::current_path(root_);
    for (std::string refused : {"mailto:a@example.com", "https://example.com/x", "relative/dir", "~/pics", "file:///tmp"}) {
        EXPECT_EQ(errorOf([&] { svc_->openFolder(refused); }), "只能打开本机文件夹的完整路径：" + refused) << refused;
        EXPECT_EQ(errorOf([&] { svc_->reveal(refused); }), "只能显示本机文件的完整路径：" + refused) << refused;
    }
    // A NUL would cut the path short where the system reads it.
    const std::string cut("/tmp/a\0b", 8);
    // The message shows the path only up to the NUL, /tmp/a.
    EXPECT_EQ(errorOf([&] { svc_->openFolder(cut); }), "只能打开本机文件夹的完整路径：/tmp/a");
    EXPECT_EQ(errorOf([&] { svc_->reveal(cut); }), "只能显示本机文件的完整路径：/tmp/a");
    // An export folder that is no absolute path is not even stored.
    EXPECT_EQ(errorOf([&] { settings("exports", false, false); }), "导出文件夹只能是本机文件夹的完整路径：exports");
    fs::current_path(cwd);
    EXPECT_THAT(opened(0), ::testing::IsEmpty());
    for (const char* made : {"relative", "~", "mailto:a@example.com", "https:", "file:", "exports"})
        EXPECT_FALSE(fs::exists(root_ / made)) << made;

    // With no file manager on the bus, reveal opens the folder that holds the file.
    svc_->reveal((root_ / "home" / "a.png").string());
    EXPECT_THAT(opened(1), UnorderedElementsAre((root_ / "home").string()));
}

TEST_F(ExportServiceTest, AnOpenerThatFailsIsReportedOneThatStaysOpenIsNot) {
    fs::path folder = root_ / "home" / "Downloads";
    fs::path image = folder / "a.png";
    // Rewrites the fake xdg-open with the given shell body and makes it executable again.
    auto opener = [&](const std::string& body) {
        std::ofstream(root_ / "bin" / "xdg-open") << "#!/bin/sh\n" << body << "\n";
        fs::permissions(root_ / "bin" / "xdg-open", fs::perms(0755));
    };
    settings("", false, false);

    // Exit code 3 with a line on stderr is reported for opening a folder, revealing a file and
    // opening a link. The message names the target, the exit code and the stderr text.
    opener("echo 'xdg-open: no method available for opening' \"$1\" >&2\nexit 3");
    for (auto [what, run] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"open", [&] { svc_->openFolder(folder.string()); }},
             {"reveal", [&] { svc_->reveal(image.string()); }},
             {"link", [&] { svc_->openExternal("https://example.com/"); }}}) {
        std::string error = errorOf(run);
        EXPECT_THAT(error, ::testing::StartsWith("系统无法打开「")) << what;
        EXPECT_THAT(error, ::testing::HasSubstr("xdg-open 退出码 3（xdg-open: no method available for opening")) << what;
    }
    EXPECT_EQ(errorOf([&] { svc_->openFolder(folder.string()); }),
              "系统无法打开「" + folder.string() + "」：xdg-open 退出码 3（xdg-open: no method available for opening " +
                  folder.string() + "）");

    // A save with automatic reveal still succeeds: the file is written.
    settings((root_ / "exports").string(), true, true);
    // Saves with automatic reveal still return their paths while the opener fails, for a single
    // image and for a folder upload alike.
    EXPECT_EQ(svc_->saveImage("b.png", "png"), (root_ / "exports" / "b.png").string());
    std::string deck = svc_->beginFolder("周报", "");
    svc_->addFolderFile(deck, 0, "01.png", "one");
    EXPECT_EQ(svc_->finishFolder(deck), (root_ / "exports" / "周报").string());

    // An opener that runs the application in the foreground has opened it.
    opener("sleep 30");
    // An opener that is still running when the service stops waiting counts as success. The call
    // must return well before the script's 30 s sleep ends.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { svc_->openFolder(folder.string()); }), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // With xdg-open missing from PATH, the failure to start it has its own message.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_THAT(errorOf([&] { svc_->openFolder(folder.string()); }), ::testing::StartsWith("无法启动系统打开程序 xdg-open"));
}

namespace {

// Entries of `dir` as a person lists them, hidden ones left out.
std::vector<std::string> visibleEntries(const fs::path& dir) {
    // The error_code makes a missing folder list as empty rather than throw. Names are sorted so
    // they compare in a fixed order.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// This process's staging folders in `dir`.
size_t stagingFolders(const fs::path& dir) {
    // Counts entries that start with kStagingPrefix, this pid and '-', so staging folders of other
    // processes are ignored. A missing folder counts as 0.
    std::string mine = std::string(kStagingPrefix) + std::to_string(getpid()) + "-";
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) n += e.path().filename().string().rfind(mine, 0) == 0;
    return n;
}

}  // namespace

TEST_F(ExportServiceTest, FolderUploadWritesCardByCardAndPublishesTheWholeFolderInOrder) {
    fs::path exports = root_ / "exports";
    settings(exports.string(), true, false);
    // Cards must arrive with indices 0, 1, 2 and so on. Until the upload is finished, the export
    // folder holds only this upload's hidden staging folder.
    std::string id = svc_->beginFolder("周报", "");
    svc_->addFolderFile(id, 0, "01.png", "one");
    svc_->addFolderFile(id, 1, "02.png", "two");
    // Written already, but nobody sees part of the deck.
    EXPECT_EQ(stagingFolders(exports), 1u);
    EXPECT_TRUE(visibleEntries(exports).empty());
    // A card out of order is refused and changes nothing.
    EXPECT_EQ(errorOf([&] { svc_->addFolderFile(id, 3, "04.png", "four"); }), "图片顺序有误，请重新导出");
    EXPECT_EQ(errorOf([&] { svc_->addFolderFile(id, 1, "02.png", "again"); }), "图片顺序有误，请重新导出");
    svc_->addFolderFile(id, 2, "03.png", "three");

    // Finishing publishes 周报 with all three cards, removes the staging folder and opens no dialog.
    // After that the id is unknown.
    std::string path = svc_->finishFolder(id);
    EXPECT_EQ(path, (exports / "周报").string());
    EXPECT_EQ(visibleEntries(path), (std::vector<std::string>{"01.png", "02.png", "03.png"}));
    EXPECT_EQ(readFile(fs::path(path) / "02.png"), "two");
    EXPECT_EQ(stagingFolders(exports), 0u);
    EXPECT_TRUE(dialogs_->folderCalls.empty());
    // Finished is closed.
    EXPECT_EQ(errorOf([&] { svc_->addFolderFile(id, 3, "04.png", "four"); }), "导出已取消或已结束，请重新导出");
}

TEST_F(ExportServiceTest, CancelledOrRefusedFolderUploadLeavesNothing) {
    fs::path exports = root_ / "exports";
    settings(exports.string(), true, false);
    std::string id = svc_->beginFolder("周报", "");
    svc_->addFolderFile(id, 0, "01.png", "one");
    svc_->addFolderFile(id, 1, "02.png", "two");
    // Cancelling removes the staging folder and its cards, and the id can no longer be finished.
    svc_->cancelFolder(id);
    EXPECT_EQ(stagingFolders(exports), 0u);
    EXPECT_TRUE(visibleEntries(exports).empty());
    EXPECT_EQ(errorOf([&] { svc_->finishFolder(id); }), "导出已取消或已结束，请重新导出");

    // Without a place chosen beforehand nor direct saving, nothing is begun and nothing asked.
    settings(exports.string(), false, false);
    // Without direct save and without a place given, beginFolder refuses rather than opening a
    // dialog, and creates no staging.
    EXPECT_EQ(errorOf([&] { svc_->beginFolder("周报", ""); }), "请先选择导出位置");
    EXPECT_TRUE(dialogs_->folderCalls.empty());
    EXPECT_EQ(stagingFolders(exports), 0u);

    // An empty deck is refused, and its staging goes.
    id = svc_->beginFolder("空", exports.string());
    // An empty deck fails at finish, and its staging folder is removed.
    EXPECT_EQ(errorOf([&] { svc_->finishFolder(id); }), "没有可导出的图片");
    EXPECT_EQ(stagingFolders(exports), 0u);
    EXPECT_TRUE(visibleEntries(exports).empty());
}

// The place asked before the cards were drawn: the cards are staged there from the first
// one, without another dialog, the place checked again as it comes from the page.
TEST_F(ExportServiceTest, FolderUploadGoesIntoTheChosenFolder) {
    settings("", false, false);
    fs::path chosen = root_ / "chosen";  // gone by the time the cards come: made again
    // A place that does not exist yet is accepted and made again for the staging folder. Because
    // 周报 was created after begin and before finish, the final name is picked at publish time as
    // 周报-2. The unnamed cards become poster-01 and poster-02.
    std::string id = svc_->beginFolder("周报", chosen.string());
    fs::create_directories(chosen / "周报");  // taken meanwhile: the next free name
    svc_->addFolderFile(id, 0, "", "one");
    svc_->addFolderFile(id, 1, "", "two");
    EXPECT_EQ(stagingFolders(chosen), 1u);
    EXPECT_EQ(visibleEntries(chosen), std::vector<std::string>{"周报"});
    std::string path = svc_->finishFolder(id);
    EXPECT_EQ(path, (chosen / "周报-2").string());
    EXPECT_EQ(visibleEntries(path), (std::vector<std::string>{"poster-01.png", "poster-02.png"}));
    EXPECT_EQ(stagingFolders(chosen), 0u);
    EXPECT_TRUE(dialogs_->folderCalls.empty());

    // A place from the page is checked at begin. Relative paths and URLs are refused, and a
    // regular file at the place makes folder creation fail.
    for (const std::string bad : {"relative/place", "https://example.com/x", "mailto:someone"}) {
        EXPECT_EQ(errorOf([&] { svc_->beginFolder("周报", bad); }), "导出位置必须是本机文件夹的完整路径：" + bad) << bad;
    }
    std::ofstream(root_ / "file") << "x";
    EXPECT_THAT(errorOf([&] { svc_->beginFolder("周报", (root_ / "file").string()); }), ::testing::StartsWith("无法创建文件夹 "));
}

TEST_F(ExportServiceTest, FolderUploadsAbandonedByAGonePageAreDropped) {
    fs::path exports = root_ / "exports";
    settings(exports.string(), true, false);
    std::vector<std::string> ids;
    // Six uploads are begun and none is finished.
    for (int i = 0; i < 6; i++) {
        ids.push_back(svc_->beginFolder("周报", ""));
        svc_->addFolderFile(ids.back(), 0, "01.png", "one");
    }
    // Only four staging folders remain, and the oldest id is gone, while the newest still
    // finishes. Nothing else was published, so it gets the plain name 周报.
    EXPECT_EQ(stagingFolders(exports), 4u);
    EXPECT_EQ(errorOf([&] { svc_->finishFolder(ids[0]); }), "导出已取消或已结束，请重新导出");
    EXPECT_EQ(svc_->finishFolder(ids[5]), (exports / "周报").string());
}
