#pragma once
// Where the Windows tests run. Some change the current user's own entries (start-up list,
// installed programs, credentials of ours, the installed program): that is only done in
// Wine's private prefix or where PAVU_TEST_USER_ENTRIES=1 says the account is a throwaway
// (CI), never on a developer's own account by accident.
#include <windows.h>

#include <cstdlib>
#include <string>

inline bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

inline bool mayChangeUserEntries() {
    const char* v = std::getenv("PAVU_TEST_USER_ENTRIES");
    return underWine() || (v && std::string(v) == "1");
}

#define SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE() \
    if (!mayChangeUserEntries()) GTEST_SKIP() << "changes this account's entries; set PAVU_TEST_USER_ENTRIES=1"
