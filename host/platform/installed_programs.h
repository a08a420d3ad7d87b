#pragma once
#include <string>

namespace pavu {

// Windows: the current user's entry in the list of installed programs, named by the
// application identifier (the installer writes it).
inline constexpr const wchar_t* kInstalledProgramsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ai.verasi.pavu";

// Sets the entry's displayed version when the entry exists and its install location is
// `programDir` (UTF-8); otherwise leaves everything alone. Throws pavu::Error when the
// version cannot be written.
void recordInstalledVersion(const std::string& programDir, const std::string& version);

}  // namespace pavu
