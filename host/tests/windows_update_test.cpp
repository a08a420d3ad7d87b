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
    return CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class SwapWithHeldFile : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / L"pavu swap 更新";
        fs::remove_all(root_);
        program_ = root_ / "Pavu";
        fresh_ = root_ / "app";
        writeFile(program_ / "pavu.exe", "old exe");
        writeFile(program_ / "lib.dll", "old lib");
        writeFile(program_ / "plugins" / "a.dll", "old plugin");
        writeFile(program_ / update::kEntryList, "pavu.exe\nlib.dll\nplugins\n");
        writeFile(fresh_ / "pavu.exe", "new exe");
        writeFile(fresh_ / "lib.dll", "new lib");
        writeFile(fresh_ / "plugins" / "a.dll", "new plugin");
    }
    void TearDown() override { fs::remove_all(root_); }

    update::SwapOptions options(int tries) {
        update::SwapOptions o;
        o.programDir = program_;
        o.newDir = fresh_;
        o.runningEntry = "pavu.exe";
        o.pid = 4242;
        o.busyPause = std::chrono::milliseconds(60);
        o.busyTries = tries;
        return o;
    }

    // Windows refuses to rename a folder while a file in it is open; Wine renames it.
    bool foldersMoveWithOpenFiles() {
        return std::string(GetParam()).find('/') != std::string::npos && underWine();
    }

    fs::path root_, program_, fresh_;
};

}  // namespace

TEST_P(SwapWithHeldFile, RetriesUntilTheFileIsReleased) {
    if (foldersMoveWithOpenFiles()) GTEST_SKIP() << "Wine renames a folder that holds an open file";
    HANDLE held = holdOpen(program_ / GetParam());
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        CloseHandle(held);
    });
    std::string error;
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
    EXPECT_EQ(readFile(program_ / update::kEntryList), "lib.dll\npavu.exe\nplugins\n");
    for (const auto& e : fs::directory_iterator(program_))
        EXPECT_EQ(e.path().filename().string().find(".old-"), std::string::npos) << e.path();
}

TEST_P(SwapWithHeldFile, FileHeldThroughEveryTryLeavesTheFolderAsItWas) {
    if (foldersMoveWithOpenFiles()) GTEST_SKIP() << "Wine renames a folder that holds an open file";
    HANDLE held = holdOpen(program_ / GetParam());
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_THROW(update::swapIn(options(3)), Error);
    CloseHandle(held);
    EXPECT_EQ(readFile(program_ / "pavu.exe"), "old exe");
    EXPECT_EQ(readFile(program_ / "lib.dll"), "old lib");
    EXPECT_EQ(readFile(program_ / "plugins" / "a.dll"), "old plugin");
    EXPECT_EQ(readFile(program_ / update::kEntryList), "pavu.exe\nlib.dll\nplugins\n");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(program_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"lib.dll", "pavu.exe", "plugins", update::kEntryList}));
    EXPECT_EQ(readFile(fresh_ / "lib.dll"), "new lib");
}

INSTANTIATE_TEST_SUITE_P(HeldEntry, SwapWithHeldFile, ::testing::Values("lib.dll", "plugins/a.dll"));

TEST(WindowsInstalledPrograms, DisplayedVersionFollowsAnUpdateOfThisFolder) {
    SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE();
    const fs::path dir = fs::temp_directory_path() / L"Programs 程序" / L"Pavu";
    fs::create_directories(dir);
    const std::string dirUtf8 = narrow(dir.wstring());
    auto setEntry = [](const std::wstring& location) {
        RegDeleteTreeW(HKEY_CURRENT_USER, kInstalledProgramsKey);
        for (auto [name, value] : {std::pair{L"InstallLocation", location}, std::pair{L"DisplayVersion", std::wstring(L"0.5.1")}})
            ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kInstalledProgramsKey, name, REG_SZ, value.c_str(),
                                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS);
    };
    auto displayed = []() -> std::wstring {
        wchar_t buf[64] = {};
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
    EXPECT_NO_THROW(recordInstalledVersion(dirUtf8, "0.6.0"));
    EXPECT_EQ(displayed(), L"<none>");  // no entry of ours: nothing is created
    fs::remove_all(dir.parent_path());
}
