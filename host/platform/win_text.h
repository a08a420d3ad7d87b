/*
 * Converts between UTF-8 and UTF-16 in two passes. The first call, with no buffer, returns the
 * length needed, and the second fills a string of exactly that size. Empty input returns empty
 * without calling Windows.
 */
#pragma once
// UTF-8 <-> UTF-16 for the Windows API; the host's strings are UTF-8 throughout.
#include <windows.h>

#include <string>

namespace pavu {

inline std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

inline std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace pavu
