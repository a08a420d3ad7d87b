#pragma once
#include <string>
#include <vector>

namespace pavu {

// `pavu mcp`: a Model Context Protocol server on standard input/output whose tools render
// cards in one off-screen studio page kept for the whole conversation. Runs until standard
// input ends or a termination request; gives the exit status.
int runMcpCommand(char** argv, const std::vector<std::string>& args);

}  // namespace pavu
