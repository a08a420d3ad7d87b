/*
 * Handles Windows open-at-login as a value named after kAppId under the current user's Run key.
 * Explorer's StartupApproved record is checked for a mark that the user disabled it.
 * setOpenAtLogin deletes that record first, so enabling clears any disabled mark, and then writes
 * or deletes the Run value. openAtLogin needs a Run value naming the current executable and no
 * record with an odd first byte.
 */
#include <windows.h>

#include <filesystem>
#include <string>

#include "autostart.h"
#include "service/error.h"
#include "win_text.h"

namespace pavu {

namespace {

const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* kApprovedKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The raw data of a value under HKCU; nothing when it is absent.
bool readValue(const wchar_t* key, std::string& data) {
    // The first call asks only for the size. The second reads that many raw bytes of whatever
    // value type is stored.
    DWORD size = 0;
    std::wstring name = widen(kAppId);
    if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_ANY, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.assign(size, '\0');
    return RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_ANY, nullptr, data.data(), &size) == ERROR_SUCCESS;
}

}  // namespace

std::string currentExecutable() {
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n);
    std::error_code ec;
    auto p = std::filesystem::canonical(buf, ec);
    // If canonical fails, the module path is returned unresolved.
    return narrow(ec ? buf : p.wstring());
}

void setOpenAtLogin(bool on) {
    std::wstring name = widen(kAppId);
    // The result is ignored because the record is often absent.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str());
    if (!on) {
        LSTATUS rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str());
        // A missing value counts as already off.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            throw Error("无法删除开机启动项（错误 " + std::to_string(rc) + "）");
        return;
    }
    std::wstring value = widen(windowsRunValue(currentExecutable()));
    LSTATUS rc = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), REG_SZ, value.c_str(),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) throw Error("无法写入开机启动项（错误 " + std::to_string(rc) + "）");
}

bool openAtLogin() {
    std::string run, approved;
    if (!readValue(kRunKey, run)) return false;
    // The bytes are read as UTF-16 units, and an odd final byte is dropped.
    std::wstring text(reinterpret_cast<const wchar_t*>(run.data()), run.size() / sizeof(wchar_t));
    text = text.c_str();  // drop the terminating NUL
    if (!windowsRunValueMatches(narrow(text), currentExecutable())) return false;
    // An absent approval record leaves the entry enabled.
    return !(readValue(kApprovedKey, approved) && startupApprovedDisabled(approved));
}

}  // namespace pavu
