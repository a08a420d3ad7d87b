// Stands in for the windowed pavu.exe in the console companion's tests (built as a windowed
// program too). With arguments: prints each one as the program reads them, in UTF-8, as
// "<bytes>:<argument>" lines, then "stdin:" and what standard input held; writes a line to
// standard error; exits with 3. With --wait: prints its process id and waits a minute.
// Without arguments: makes the file named by PAVU_STAND_IN_MARK and waits a few seconds.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/command_line.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = pavu::programArguments(argc, argv);
    if (args.empty()) {
        if (const wchar_t* mark = _wgetenv(L"PAVU_STAND_IN_MARK"))
            CloseHandle(CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        Sleep(5000);
        return 0;
    }
    if (args == std::vector<std::string>{"--wait"}) {
        std::cout << GetCurrentProcessId() << std::endl;
        Sleep(60000);
        return 0;
    }
    // Bytes as they come and go, no line-end translation.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    for (const auto& a : args) std::cout << a.size() << ":" << a << "\n";
    std::string in((std::istreambuf_iterator<char>(std::cin)), {});
    std::cout << "stdin:" << in << std::flush;
    std::cerr << "to standard error" << std::endl;
    return 3;
}
