// Started by the Windows process tests. Prints each argument as the C runtime split it,
// in UTF-8 as "<bytes>:<argument>\n", or with --console whether it has a console window,
// or with --helper starts a copy of itself that waits, prints its process id and waits.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--console") {
        std::printf("console-window=%d\n", GetConsoleWindow() != nullptr ? 1 : 0);
        return 0;
    }
    if (argc == 2 && std::wstring(argv[1]) == L"--helper") {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --wait";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
        std::printf("%lu\n", pi.dwProcessId);
        std::fflush(stdout);
        Sleep(60000);
        return 0;
    }
    if (argc == 2 && std::wstring(argv[1]) == L"--wait") {
        Sleep(60000);
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
        std::printf("%zu:%s\n", s.size(), s.c_str());
    }
    return 0;
}
