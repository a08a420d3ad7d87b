// The update swap and the installed-programs entry against real Windows files and the
// registry (run under Wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/installed_programs.h"
#include "platform/win_text.h"
#include "service/error.h"
#include "service/utf8_path.h"
#include "update/swap.h"
#include "windows_test_env.h"
#include "test_files.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

using pavu::test_files::writeFile;
using pavu::test_files::readFile;

// Open without delete sharing, the way a running program holds its libraries: the file
// and its folders cannot be renamed until it is closed.
HANDLE holdOpen(const fs::path& p) {
    // Opens without FILE_SHARE_DELETE, so the file cannot be renamed or deleted while the handle
    // stays open. Returns INVALID_HANDLE_VALUE on failure, which every caller checks.
    return CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The program folder (a plain one, and one with Chinese names and a space; empty: one in the
// temporary folder) and the entry held open in it.
class SwapWithHeldFile : public ::testing::TestWithParam<std::tuple<const wchar_t*, const char*>> {
protected:
    void SetUp() override {
        const wchar_t* folder = std::get<0>(GetParam());
        // An empty parameter selects a folder under the temporary directory.
        program_ = *folder ? fs::path(folder) : fs::temp_directory_path() / L"pavu swap" / L"Pavu";
        // Removes the parent of the program folder, not just the folder itself, so that the update
        // folder left by an earlier run is gone too.
        fs::remove_all(program_.parent_path());
        // The new version is staged beside the program folder, at .<folder name>.update-1\app.
        fresh_ = program_.parent_path() / (L"." + program_.filename().wstring() + L".update-1") / L"app";
        writeFile(program_ / "pavu.exe", "old exe");
        writeFile(program_ / "lib.dll", "old lib");
        writeFile(program_ / "plugins" / "a.dll", "old plugin");
        writeFile(program_ / L"说明 文档.txt", "old notes");
        // This entry has no counterpart in the new folder. After a successful swap it must be
        // gone, and after a failed one it must still be there.
        writeFile(program_ / L"旧 插件.dll", "retired");
        // The entry list names every installed entry, one per line.
        writeFile(program_ / update::kEntryList, "pavu.exe\nlib.dll\nplugins\n说明 文档.txt\n旧 插件.dll\n");
        writeFile(fresh_ / "pavu.exe", "new exe");
        writeFile(fresh_ / "lib.dll", "new lib");
        writeFile(fresh_ / "plugins" / "a.dll", "new plugin");
        writeFile(fresh_ / L"说明 文档.txt", "new notes");
    }
    void TearDown() override { fs::remove_all(program_.parent_path()); }

    // The narrow parameter, which may contain a forward slash, becomes a path under the program
    // folder.
    fs::path heldEntry() const { return program_ / utf8Path(std::get<1>(GetParam())); }

    update::SwapOptions options(int tries) {
        update::SwapOptions o;
        o.programDir = program_;
        o.newDir = fresh_;
        o.runningEntry = "pavu.exe";
        o.pid = 4242;
        o.busyPause = std::chrono::milliseconds(60);
        // Paired with busyPause: ten tries outlast the 200 ms hold in the retry test, while three
        // tries end with the file still held.
        o.busyTries = tries;
        return o;
    }

    // Windows refuses to rename a folder while a file in it is open; Wine renames it.
    bool foldersMoveWithOpenFiles() {
        // Only the plugins/a.dll case holds a file inside a subfolder. Wine renames that folder
        // anyway, so the busy wait could not be observed there.
        return std::string(std::get<1>(GetParam())).find('/') != std::string::npos && underWine();
    }

    fs::path root_, program_, fresh_;
};

}  // namespace

TEST_P(SwapWithHeldFile, RetriesUntilTheFileIsReleased) {
    if (foldersMoveWithOpenFiles()) GTEST_SKIP() << "Wine renames a folder that holds an open file";
    HANDLE held = holdOpen(heldEntry());
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Releases the file after 200 ms, while swapIn is still retrying.
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        CloseHandle(held);
    });
    std::string error;
    // The exception is caught into a string so that join still runs. Destroying a joinable
    // std::thread would terminate the process.
    try {
        update::swapIn(options(10));
    } catch (const std::exception& e) {
        error = e.what();
    }
    release.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(readFile(program_ / "pavu.exe"), "new exe");
    EXPECT_EQ(readFile(program_ / "lib.dll"), "new lib");
    EXPECT_EQ(readFile(program_ / "plugins" / "a.dll"), "new plugin");
    EXPECT_EQ(readFile(program_ / L"说明 文档.txt"), "new notes");
    // The rewritten list names only the new entries, in sorted order, and drops the retired one.
    EXPECT_EQ(readFile(program_ / update::kEntryList), "lib.dll\npavu.exe\nplugins\n说明 文档.txt\n");
    std::set<std::wstring> names;
    for (const auto& e : fs::directory_iterator(program_)) names.insert(e.path().filename().wstring());
    EXPECT_EQ(names, (std::set<std::wstring>{L"lib.dll", L"pavu.exe", L"plugins", L"说明 文档.txt", widen(update::kEntryList)}));
}

// When the file stays held through all three tries, swapIn throws Error and the program folder is
// left exactly as it was, old list included. The staged files remain in place for a later attempt.
TEST_P(SwapWithHeldFile, FileHeldThroughEveryTryLeavesTheFolderAsItWas) {
    if (foldersMoveWithOpenFiles()) GTEST_SKIP() << "Wine renames a folder that holds an open file";
    HANDLE held = holdOpen(heldEntry());
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_THROW(update::swapIn(options(3)), Error);
    CloseHandle(held);
    EXPECT_EQ(readFile(program_ / "pavu.exe"), "old exe");
    EXPECT_EQ(readFile(program_ / "lib.dll"), "old lib");
    EXPECT_EQ(readFile(program_ / "plugins" / "a.dll"), "old plugin");
    EXPECT_EQ(readFile(program_ / L"说明 文档.txt"), "old notes");
    EXPECT_EQ(readFile(program_ / L"旧 插件.dll"), "retired");
    EXPECT_EQ(readFile(program_ / update::kEntryList), "pavu.exe\nlib.dll\nplugins\n说明 文档.txt\n旧 插件.dll\n");
    std::set<std::wstring> names;
    for (const auto& e : fs::directory_iterator(program_)) names.insert(e.path().filename().wstring());
    EXPECT_EQ(names, (std::set<std::wstring>{L"lib.dll", L"pavu.exe", L"plugins", L"说明 文档.txt", L"旧 插件.dll",
                                              widen(update::kEntryList)}));
    EXPECT_EQ(readFile(fresh_ / "lib.dll"), "new lib");
    EXPECT_EQ(readFile(fresh_ / L"说明 文档.txt"), "new notes");
}

// Two program folders times three held entries gives six runs of each test.
INSTANTIATE_TEST_SUITE_P(HeldEntry, SwapWithHeldFile,
                         ::testing::Combine(::testing::Values(L"", L"C:\\程序\\Pavu 工作室"),
                                            ::testing::Values("lib.dll", "plugins/a.dll", "说明 文档.txt")));

// recordInstalledVersion changes DisplayVersion only when InstallLocation names this folder, with
// or without a trailing backslash or surrounding quotes. A parent folder, another folder or an
// empty location keep 0.5.1.
TEST(WindowsInstalledPrograms, DisplayedVersionFollowsAnUpdateOfThisFolder) {
    SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE();
    const fs::path dir = fs::temp_directory_path() / L"Programs 程序" / L"Pavu";
    fs::create_directories(dir);
    const std::string dirUtf8 = narrow(dir.wstring());
    auto setEntry = [](const std::wstring& location) {
        // Each case starts from a freshly written entry that holds only these two values.
        RegDeleteTreeW(HKEY_CURRENT_USER, kInstalledProgramsKey);
        for (auto [name, value] : {std::pair{L"InstallLocation", location}, std::pair{L"DisplayVersion", std::wstring(L"0.5.1")}})
            ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kInstalledProgramsKey, name, REG_SZ, value.c_str(),
                                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS);
    };
    auto displayed = []() -> std::wstring {
        wchar_t buf[64] = {};
        // The size is in bytes, as RegGetValueW expects.
        DWORD size = sizeof buf;
        if (RegGetValueW(HKEY_CURRENT_USER, kInstalledProgramsKey, L"DisplayVersion", RRF_RT_REG_SZ, nullptr, buf,
                         &size) != ERROR_SUCCESS)
            return L"<none>";
        return buf;
    };
    struct Case {
        std::wstring location;
        const wchar_t* after;
    };
    const std::wstring d = dir.wstring();
    for (const Case& c : {Case{d, L"0.6.0"}, Case{d + L"\\", L"0.6.0"}, Case{L"\"" + d + L"\"", L"0.6.0"},
                          Case{dir.parent_path().wstring(), L"0.5.1"}, Case{L"C:\\Elsewhere\\Pavu", L"0.5.1"},
                          Case{L"", L"0.5.1"}}) {
        SCOPED_TRACE(narrow(c.location));
        setEntry(c.location);
        recordInstalledVersion(dirUtf8, "0.6.0");
        EXPECT_EQ(displayed(), c.after);
    }

    RegDeleteTreeW(HKEY_CURRENT_USER, kInstalledProgramsKey);
    // With no entry present at all, the call neither throws nor creates the key.
    EXPECT_NO_THROW(recordInstalledVersion(dirUtf8, "0.6.0"));
    EXPECT_EQ(displayed(), L"<none>");  // no entry of ours: nothing is created
    fs::remove_all(dir.parent_path());
}
