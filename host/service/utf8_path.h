#pragma once
// Paths from and to the host's UTF-8 text. A narrow std::string made into a path directly,
// or a path's string(), is in the ANSI code page on Windows (MSVC), which cannot hold every
// file name.
#include <filesystem>
#include <string>

namespace pavu {

inline std::filesystem::path utf8Path(const std::string& s) { return std::filesystem::path(std::u8string(s.begin(), s.end())); }

inline std::string pathUTF8(const std::filesystem::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace pavu
