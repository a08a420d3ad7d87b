#pragma once
// The small programs the Windows tests start (built beside the test executable), the folders
// they are copied into, and the pipes their standard streams go through.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

// A program built beside this test executable.
inline std::filesystem::path builtProgram(const char* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / name;
}

// An empty folder of this name, whatever an earlier run left there.
inline void freshFolder(const std::filesystem::path& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

// Removes a folder whose programs may still be ending (their files stay locked a moment).
inline void removeFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    for (int i = 0; i < 50 && std::filesystem::remove_all(dir, ec) == static_cast<std::uintmax_t>(-1); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Start-up information that hands a child these standard handles.
inline STARTUPINFOW standardHandles(HANDLE in, HANDLE out, HANDLE err) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    return si;
}

// Everything from a pipe until its writers close it; closes the read end.
inline std::string drain(HANDLE h) {
    std::string text;
    char buf[4096];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    CloseHandle(h);
    return text;
}

// One line from a pipe, without its line break (a child reporting its helper's id).
inline std::string readLine(HANDLE h) {
    std::string line;
    char c;
    DWORD n;
    while (ReadFile(h, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
    return line;
}
