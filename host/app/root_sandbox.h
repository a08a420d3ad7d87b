#pragma once
#include <string>

namespace pavu {

// Chromium will not start its sandbox for root, and the web engine then ends the program
// without a word. What to tell the user before any web view starts; empty when it can start.
std::string rootSandboxRefusal();

}  // namespace pavu
