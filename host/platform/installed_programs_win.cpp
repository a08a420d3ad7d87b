/*
 * Sets DisplayVersion on the current user's installed-programs entry only when its InstallLocation
 * names the same folder as programDir. A copy running from elsewhere therefore leaves the entry
 * alone.
 */
#include <windows.h>

#include <filesystem>

#include "installed_programs.h"
#include "service/error.h"
#include "win_text.h"

namespace fs = std::filesystem;

namespace pavu {

void recordInstalledVersion(const std::string& programDir, const std::string& version) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kInstalledProgramsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    wchar_t buf[2048] = {};
    // One wide character is held back so the value stays terminated even when it fills the buffer.
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    LONG rc = RegQueryValueExW(key, L"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    std::wstring location = buf;
    // Installers may quote the folder or end it with a separator (which the C runtime's
    // file status refuses).
    if (location.size() >= 2 && location.front() == L'"' && location.back() == L'"')
        location = location.substr(1, location.size() - 2);
    while (location.size() > 3 && (location.back() == L'\\' || location.back() == L'/')) location.pop_back();
    std::error_code ec;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && !location.empty() &&
        fs::equivalent(fs::path(location), fs::path(widen(programDir)), ec)) {
        std::wstring v = widen(version);
        rc = RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                            static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS) throw Error("cannot set the displayed version: error " + std::to_string(rc));
        return;
    }
    RegCloseKey(key);
}

}  // namespace pavu
