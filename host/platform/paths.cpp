#include "paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "error_text.h"
#include "service/utf8_path.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {
// Environment values and the paths handed out are UTF-8 (on Windows the narrow
// environment is in the ANSI code page, which cannot hold every user name).
std::string env(const char* name) {
#ifdef _WIN32
    const wchar_t* v = _wgetenv(fs::path(name).c_str());
    return v ? pathUTF8(fs::path(v)) : std::string();
#else
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
#endif
}

std::string homeDir() {
#ifdef _WIN32
    return env("USERPROFILE");
#else
    return env("HOME");
#endif
}
}  // namespace

std::string appDataDir(std::string* why) {
    fs::path dir;
    if (std::string home = env("PAVU_HOME"); !home.empty()) {
        dir = utf8Path(home);
    } else {
#ifdef _WIN32
        std::string roaming = env("APPDATA");
        if (roaming.empty()) return {};
        dir = utf8Path(roaming) / "Pavu";
#else
        std::string config = env("XDG_CONFIG_HOME");
        if (config.empty()) {
            std::string home = homeDir();
            if (home.empty()) return {};
            config = pathUTF8(utf8Path(home) / ".config");
        }
        dir = utf8Path(config) / "Pavu";
#endif
    }
    std::error_code ec;
    bool created = fs::create_directories(dir, ec);
    if (!ec && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        if (why) *why = "cannot create " + pathUTF8(dir) + ": " + errorText(ec);
        return {};
    }
#ifndef _WIN32
    // Only a folder made here: the user may have made theirs private.
    if (created) fs::permissions(dir, fs::perms(0755), fs::perm_options::replace, ec);
#endif
    return pathUTF8(dir);
}

bool isLocalAbsolutePath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
#ifdef _WIN32
    // "\\server\share" names another machine.
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) return false;
#endif
    return utf8Path(path).is_absolute();
}

std::string downloadsDir() {
    std::string home = homeDir();
    if (home.empty()) return {};
    return pathUTF8(utf8Path(home) / "Downloads");
}

}  // namespace pavu
