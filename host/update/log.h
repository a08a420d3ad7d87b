#pragma once
#include <iostream>
#include <string>

namespace pavu::update {

// One line on the standard log for unexpected failures.
inline void logLine(const std::string& line) { std::cerr << line + "\n" << std::flush; }

}  // namespace pavu::update
