#pragma once
#include <iostream>
#include <string>

#include "service/terminal_text.h"

namespace pavu::update {

// One line on the standard log for unexpected failures (which may quote a server's answer).
inline void logLine(const std::string& line) { std::cerr << terminalText(line) + "\n" << std::flush; }

}  // namespace pavu::update
