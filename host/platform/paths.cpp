#include "paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace pavu {

namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeDir() {
#ifdef _WIN32
    return env("USERPROFILE");
#else
    return env("HOME");
#endif
}
}  // namespace

std::string appDataDir() {
    fs::path dir;
    if (std::string home = env("PAVU_HOME"); !home.empty()) {
        dir = home;
    } else {
#ifdef _WIN32
        std::string roaming = env("APPDATA");
        if (roaming.empty()) return {};
        dir = fs::path(roaming) / "Pavu";
#else
        std::string config = env("XDG_CONFIG_HOME");
        if (config.empty()) {
            std::string home = homeDir();
            if (home.empty()) return {};
            config = (fs::path(home) / ".config").string();
        }
        dir = fs::path(config) / "Pavu";
#endif
    }
    std::error_code ec;
    bool created = fs::create_directories(dir, ec);
    if (ec) return {};
#ifndef _WIN32
    // Only a folder made here: the user may have made theirs private.
    if (created) fs::permissions(dir, fs::perms(0755), fs::perm_options::replace, ec);
#endif
    return dir.string();
}

std::string downloadsDir() {
    std::string home = homeDir();
    if (home.empty()) return {};
    return (fs::path(home) / "Downloads").string();
}

}  // namespace pavu
