#pragma once
// The part of a Windows command line after the program's name, exactly as typed: the
// companion hands it on unchanged, so that the windowed program splits it as the
// terminal meant it (re-quoting split arguments would change quotes and backslashes).
#include <string>

namespace pavu {

// The program's name ends at the first blank outside double quotes, as the C runtime
// reads it; the blanks after it are dropped.
inline std::wstring commandTail(const wchar_t* commandLine) {
    const wchar_t* p = commandLine;
    bool quoted = false;
    for (; *p && (quoted || (*p != L' ' && *p != L'\t')); ++p)
        if (*p == L'"') quoted = !quoted;
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

}  // namespace pavu
