// The per-user installer: the entry it writes is the one the updater keeps current, and
// its uninstaller takes the entry and the open-at-login values away (run under Wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/installed_programs.h"
#include "platform/win_text.h"
#include "windows_test_env.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* kApprovedKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring entryValue(const wchar_t* name) {
    wchar_t buf[1024] = {};
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, kInstalledProgramsKey, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buf;
}

// The user's PATH as stored (unexpanded), or "<none>".
std::wstring userPath() {
    wchar_t buf[4096] = {};
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"Path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buf,
                     &size) != ERROR_SUCCESS)
        return L"<none>";
    return buf;
}

void setUserPath(const std::wstring& value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Environment", L"Path", REG_EXPAND_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool valuePresent(const wchar_t* key, const wchar_t* name) {
    return RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD runAndWait(std::wstring commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return GetLastError();
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

}  // namespace

TEST(WindowsInstaller, EntryFollowsUpdatesAndLeavesWithTheUninstaller) {
    SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE();
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path installer = fs::path(self).parent_path() / PAVU_INSTALLER;
    const fs::path folder = fs::path(_wgetenv(L"LOCALAPPDATA")) / L"Programs" / L"Pavu";

    const std::wstring before = userPath();
    const std::wstring others = L"C:\\Tools;%USERPROFILE%\\bin";
    // No PATH of the user's own yet: the folder becomes it.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", L"Path");
    ASSERT_EQ(runAndWait(L"\"" + installer.wstring() + L"\" /S /PATH"), 0u);
    EXPECT_EQ(userPath(), folder.wstring());
    setUserPath(others);

    ASSERT_EQ(runAndWait(L"\"" + installer.wstring() + L"\" /S"), 0u);
    EXPECT_TRUE(fs::exists(folder / "pavu.exe"));
    EXPECT_TRUE(fs::exists(folder / "pavu.com"));
    EXPECT_EQ(userPath(), others);  // the command-line section is off unless chosen
    // Chosen (twice): the folder joins the PATH once, after what was there.
    for (int i = 0; i < 2; i++) ASSERT_EQ(runAndWait(L"\"" + installer.wstring() + L"\" /S /PATH"), 0u);
    EXPECT_EQ(userPath(), others + L";" + folder.wstring());
    EXPECT_EQ(entryValue(L"DisplayVersion"), widen(PAVU_VERSION));
    EXPECT_EQ(entryValue(L"DisplayName"), L"Pavu");
    ASSERT_TRUE(fs::equivalent(fs::path(entryValue(L"InstallLocation")), folder));

    recordInstalledVersion(narrow(folder.wstring()), "9.1.0");
    EXPECT_EQ(entryValue(L"DisplayVersion"), L"9.1.0");

    // Open at login was on and then disabled by the user.
    std::wstring run = L"\"" + (folder / L"pavu.exe").wstring() + L"\" --login-start";
    BYTE disabled[12] = {3};
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"ai.verasi.pavu", REG_SZ, run.c_str(),
                              static_cast<DWORD>((run.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"ai.verasi.pavu", REG_BINARY, disabled, sizeof disabled),
              ERROR_SUCCESS);

    // The uninstaller runs from a copy of itself in the temporary folder: wait for it.
    ASSERT_EQ(runAndWait(L"\"" + (folder / L"uninstall.exe").wstring() + L"\" /S"), 0u);
    for (int i = 0; i < 300 && entryValue(L"InstallLocation") != L"<none>"; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(entryValue(L"InstallLocation"), L"<none>");
    EXPECT_FALSE(fs::exists(folder / "pavu.exe"));
    EXPECT_FALSE(fs::exists(folder / "pavu.com"));
    EXPECT_EQ(userPath(), others);
    if (before == L"<none>") RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", L"Path");
    else setUserPath(before);
    EXPECT_FALSE(valuePresent(kRunKey, L"ai.verasi.pavu"));
    EXPECT_FALSE(valuePresent(kApprovedKey, L"ai.verasi.pavu"));
}
