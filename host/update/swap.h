#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace pavu::update {

// The installed-entry list in the program folder: the top-level entries the last update installed.
inline constexpr const char* kEntryList = "pavu-installed.txt";

// Names read from an installed-entry list; unusable lines are dropped.
std::vector<std::string> parseEntryList(const std::string& text);

// Where the swap puts an entry it replaces or retires: ".<name>.old-<pid>".
std::string setAsideName(const std::string& name, long pid);

struct SwapOptions {
    std::filesystem::path programDir;  // the folder being updated
    std::filesystem::path newDir;      // its new contents
    std::string runningEntry;          // top-level entry holding the running program
    long pid = 0;
    std::chrono::milliseconds busyPause{200};
    int busyTries = 10;
};

// Moves the new contents into the program folder. On failure every move is undone and
// the error is thrown; set-aside entries that cannot be deleted stay for the next start.
void swapIn(const SwapOptions& o);

long currentProcessId();

// Deletes set-aside entries of earlier runs (not those of process `pid`).
void removeLeftovers(const std::filesystem::path& programDir, long pid);

}  // namespace pavu::update
