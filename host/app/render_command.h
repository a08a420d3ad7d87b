#pragma once
#include <string>
#include <vector>

namespace pavu {

// `pavu render ...` (`args` after "render"; `argv` the program's): renders a deck text into image files in an
// off-screen studio page, without window, tray, shortcut or the single-instance lock.
// Gives the exit status: 0 written, 1 rendering or writing failed, 2 bad arguments.
int runRenderCommand(char** argv, const std::vector<std::string>& args);

}  // namespace pavu
