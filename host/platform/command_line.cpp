/*
 * Returns the program's arguments, without its name, in UTF-8. On Windows they come from the wide
 * command line through narrow; elsewhere they come straight from argv.
 */
#include "command_line.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "win_text.h"
#endif

namespace pavu {

#ifdef _WIN32
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; i++) out.push_back(narrow(argv[i]));
    return out;
}

std::vector<std::string> programArguments(int, char**) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // If parsing fails there are no arguments. On success the array is freed after it is copied.
    if (!argv) return {};
    std::vector<std::string> out = utf8Arguments(argc, argv);
    LocalFree(argv);
    return out;
}
#else
// With argc 0 both ends are argv, which gives an empty list.
std::vector<std::string> programArguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }
#endif

}  // namespace pavu
