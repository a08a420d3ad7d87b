#pragma once
#include <string>
#include <vector>

namespace pavu {

// The program's arguments without its name, in UTF-8. On Windows they are read from the
// wide command line (`argv` there is in the ANSI code page, which cannot hold every
// file name); elsewhere they are `argv` as given.
std::vector<std::string> programArguments(int argc, char** argv);

#ifdef _WIN32
// `argv` after the program's name, in UTF-8.
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv);
#endif

}  // namespace pavu
