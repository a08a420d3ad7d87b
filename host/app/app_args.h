#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pavu {

// The open-at-login entry starts the program with this argument; it is removed before
// anything else looks at the command line.
inline constexpr const char* kLoginStartMarker = "--login-start";

struct AppArgs {
    bool loginStart = false;
    bool serve = false;       // browser mode
    int port = 0;             // browser mode port; 0 picks a free one
    std::vector<std::string> rest;  // what the program does not use
    std::string error;        // a bad option: printed, and the program ends
};

// `args` without the program name.
AppArgs parseAppArgs(const std::vector<std::string>& args);

}  // namespace pavu
