// pavu.com, the console companion of the windowed pavu.exe beside it. A terminal that
// types `pavu` finds .com before .exe: this starts pavu.exe with the same command line and
// the terminal's standard handles, waits, and ends with its exit status. Without arguments
// it starts the studio and returns at once, as pavu.exe does.
#include <windows.h>

#include <string>

#include "console/command_tail.h"

namespace {

HANDLE job;    // kill on close: the program and what it started end with this process
HANDLE child;  // the started program, while it runs

// Ctrl+C, Ctrl+Break or a closed terminal: the windowed program gets none of these itself.
BOOL WINAPI endChild(DWORD) {
    if (!TerminateJobObject(job, STATUS_CONTROL_C_EXIT)) TerminateProcess(child, STATUS_CONTROL_C_EXIT);
    return TRUE;
}

std::wstring siblingProgram() {
    std::wstring self(MAX_PATH, L'\0');
    DWORD n;
    while ((n = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()))) == self.size()) self.resize(self.size() * 2);
    self.resize(n);
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"pavu.exe";
}

void complain(const std::wstring& what) {
    std::wstring text = L"pavu: " + what + L" (error " + std::to_wstring(GetLastError()) + L")\n";
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr, nullptr);
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), utf8.data(), DWORD(utf8.size()), &written, nullptr);
}

HANDLE inherited(DWORD which) {
    HANDLE h = GetStdHandle(which);
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

}  // namespace

int wmain(int, wchar_t**) {
    const std::wstring program = siblingProgram();
    const std::wstring tail = pavu::commandTail(GetCommandLineW());
    std::wstring line = L"\"" + program + L"\"" + (tail.empty() ? L"" : L" " + tail);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};

    if (tail.empty()) {
        // The studio: it keeps running after the terminal closes and holds none of its
        // handles (a script reading this output would otherwise wait for the studio to end).
        si.dwFlags = STARTF_USESTDHANDLES;
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            complain(L"cannot start " + program);
            return 1;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return 0;
    }

    // The program writes UTF-8; a console shows it as such only in this code page.
    const UINT codePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inherited(STD_INPUT_HANDLE);
    si.hStdOutput = inherited(STD_OUTPUT_HANDLE);
    si.hStdError = inherited(STD_ERROR_HANDLE);
    DWORD status = 1;
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
        child = pi.hProcess;
        AssignProcessToJobObject(job, child);
        SetConsoleCtrlHandler(endChild, TRUE);
        ResumeThread(pi.hThread);
        CloseHandle(pi.hThread);
        WaitForSingleObject(child, INFINITE);
        GetExitCodeProcess(child, &status);
    } else {
        complain(L"cannot start " + program);
    }
    if (codePage) SetConsoleOutputCP(codePage);
    return int(status);
}
