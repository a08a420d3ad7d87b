#include "settings.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/error_text.h"
#include "platform/paths.h"
#include "service/error.h"
#include "service/json_reader.h"
#include "service/trim.h"
#include "service/utf8_path.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {

const char* kDefaultShortcut = "Alt+CmdOrCtrl+P";
// Far above any real settings file; a larger one is not read (and is kept on the next save),
// and none is written.
constexpr size_t kMaxFileBytes = 1u << 20;
// A service may list thousands of models; the page offers a few dozen of them.
constexpr size_t kMaxProviderModels = 500;
constexpr int kMaxBackups = 1000;

// Makes each single load and each single save atomic with respect to the others.
std::mutex settingsMu;

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

void readText(const Json& v, std::string& field) {
    if (v.is_string()) field = v.get<std::string>();
}

void readBool(const Json& v, bool& field) {
    if (v.is_boolean()) field = v.get<bool>();
}

void readOptBool(const Json& v, std::optional<bool>& field) {
    if (v.is_boolean()) field = v.get<bool>();
}

std::string systemError(const std::string& op, const std::string& path, int err) {
    return op + " " + path + ": " + std::strerror(err);
}

enum class Create { Fresh, Replace };

// Writes `bytes` to `path` with mode 0600, never through a link: `Fresh` creates a new file
// (an old entry at `path` is removed first), `Replace` truncates an existing one.
void writeFile(const std::string& path, const std::string& bytes, Create how) {
#ifdef _WIN32
    std::error_code ignored;
    if (how == Create::Fresh) fs::remove(fs::u8path(path), ignored);
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    if (!out) throw Error("open " + path + ": cannot open the file");
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw Error("write " + path + ": cannot write the file");
#else
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    if (how == Create::Fresh) {
        // A leftover (or planted) entry goes; O_EXCL then refuses anything that reappears.
        ::unlink(path.c_str());
        flags |= O_EXCL;
    } else {
        flags |= O_TRUNC;
    }
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) throw Error(systemError("open", path, errno));
    // An existing file keeps its old mode through O_CREAT; the settings are private.
    ::fchmod(fd, 0600);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw Error(systemError("write", path, err));
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) throw Error(systemError("write", path, errno));
#endif
}

// The stored record as far as it can be read. A missing or blank file is not damaged; a
// file over the size limit is damaged and not read.
LenientJson readStored(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) return {};
    std::string text;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, size_t(in.gcount()));
        if (text.size() > kMaxFileBytes) return {Json(), true};
    }
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return {};
    LenientJson read = parseJsonLeniently(text);
    if (!read.value.is_object()) read.damaged = true;
    return read;
}

// Keeps a damaged settings file beside it (settings.json.bak, .bak-2, ...) before a save
// replaces it, so that what could not be read is never lost.
void keepIfDamaged(const std::string& path) {
    if (!readStored(path).damaged) return;
    for (int k = 1; k <= kMaxBackups; k++) {
        std::string backup = path + ".bak" + (k == 1 ? "" : "-" + std::to_string(k));
        std::error_code ec;
        fs::create_hard_link(fs::u8path(path), fs::u8path(backup), ec);
        if (ec && ec != std::errc::file_exists) {
            ec.clear();
            fs::copy_file(fs::u8path(path), fs::u8path(backup), fs::copy_options::none, ec);
        }
        if (!ec) {
            std::cerr << "settings: the damaged file is kept as " << backup << std::endl;
            return;
        }
        if (ec != std::errc::file_exists) throw Error("settings backup " + backup + ": " + errorText(ec));
    }
    throw Error("settings backup: too many backups beside " + path);
}

// Replaces `path` with `bytes` through a temporary file beside it; a damaged file is kept first.
void writeAtomically(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    std::string tmp = path + ".tmp";
    try {
        writeFile(tmp, bytes, Create::Fresh);
    } catch (const Error& e) {
        std::cerr << "settings write: " << e.what() << std::endl;
        throw;
    }
    try {
        keepIfDamaged(path);
    } catch (const Error& e) {
        std::cerr << "settings write: " << e.what() << std::endl;
        fs::remove(fs::u8path(tmp), ec);
        throw;
    }
    fs::rename(fs::u8path(tmp), fs::u8path(path), ec);
    if (ec) {
        fs::remove(fs::u8path(tmp), ec);
        try {
            writeFile(path, bytes, Create::Replace);
        } catch (const Error& e) {
            std::cerr << "settings write: " << e.what() << std::endl;
            throw;
        }
    }
}

}  // namespace

Settings defaultSettings() {
    Settings s;
    s.shortcut = kDefaultShortcut;
    s.dockMode = "auto";
    s.autoCheckUpdate = true;
    s.autoDownloadUpdate = true;
    return s;
}

std::string normalizeDockMode(const std::string& mode) {
    std::string m = lower(trimAscii(mode));
    if (m == "never" || m == "always") return m;
    return "auto";
}

int normalizeDiscardMinutes(double minutes) {
    if (!std::isfinite(minutes) || minutes < 0 || minutes > Settings::kMaxDiscardMinutes) return Settings::kDefaultDiscardMinutes;
    return static_cast<int>(std::lround(minutes));
}

Settings normalizeSettings(Settings s) {
    if (trimAscii(s.shortcut).empty()) s.shortcut = kDefaultShortcut;
    s.dockMode = normalizeDockMode(s.dockMode);
    s.discardAfterMinutes = normalizeDiscardMinutes(s.discardAfterMinutes);
    if (!s.autoCheckUpdate) s.autoCheckUpdate = true;
    if (!s.autoDownloadUpdate) s.autoDownloadUpdate = true;
    for (std::string* t : {&s.proxy, &s.activeProvider, &s.activeModel, &s.autoPicked, &s.skippedVersion,
                           &s.lastSeenVersion, &s.exportDir})
        *t = trimAscii(*t);
    for (auto& [id, cfg] : s.providers) {
        if (!cfg.is_object() || !cfg.contains("models") || !cfg["models"].is_array()) continue;
        Json& models = cfg["models"];
        if (models.size() > kMaxProviderModels) models.erase(models.begin() + kMaxProviderModels, models.end());
    }
    // A relative folder would land wherever the program happens to run.
    if (!isLocalAbsolutePath(s.exportDir)) s.exportDir.clear();
    return s;
}

Json settingsToJson(const Settings& s) {
    Json j = Json::object();
    auto text = [&](const char* key, const std::string& v) {
        if (!v.empty()) j[key] = v;
    };
    auto flag = [&](const char* key, bool v) {
        if (v) j[key] = true;
    };
    j["shortcut"] = s.shortcut;
    j["dockMode"] = s.dockMode;
    text("activeProvider", s.activeProvider);
    text("activeModel", s.activeModel);
    flag("modelChosen", s.modelChosen);
    text("autoPicked", s.autoPicked);
    if (!s.providers.empty()) {
        Json p = Json::object();
        for (const auto& [id, cfg] : s.providers) p[id] = cfg;  // std::map: sorted ids
        j["providers"] = std::move(p);
    }
    text("proxy", s.proxy);
    if (s.autoCheckUpdate) j["autoCheckUpdate"] = *s.autoCheckUpdate;
    if (s.autoDownloadUpdate) j["autoDownloadUpdate"] = *s.autoDownloadUpdate;
    text("skippedVersion", s.skippedVersion);
    text("lastSeenVersion", s.lastSeenVersion);
    text("exportDir", s.exportDir);
    flag("autoSaveToDefault", s.autoSaveToDefault);
    flag("autoRevealExport", s.autoRevealExport);
    if (s.discardAfterMinutes != Settings::kDefaultDiscardMinutes) j["discardAfterMinutes"] = s.discardAfterMinutes;
    return j;
}

Settings settingsFromJson(const Json& j, Settings s) {
    if (!j.is_object()) return s;
    for (const auto& [rawKey, v] : j.items()) {
        const std::string key = lower(rawKey);
        if (key == "shortcut") readText(v, s.shortcut);
        else if (key == "dockmode") readText(v, s.dockMode);
        else if (key == "activeprovider") readText(v, s.activeProvider);
        else if (key == "activemodel") readText(v, s.activeModel);
        else if (key == "modelchosen") readBool(v, s.modelChosen);
        else if (key == "autopicked") readText(v, s.autoPicked);
        else if (key == "providers" && v.is_object()) {
            s.providers.clear();
            for (const auto& [id, cfg] : v.items()) s.providers[id] = cfg;
        } else if (key == "proxy") readText(v, s.proxy);
        else if (key == "autocheckupdate") readOptBool(v, s.autoCheckUpdate);
        else if (key == "autodownloadupdate") readOptBool(v, s.autoDownloadUpdate);
        else if (key == "skippedversion") readText(v, s.skippedVersion);
        else if (key == "lastseenversion") readText(v, s.lastSeenVersion);
        else if (key == "exportdir") readText(v, s.exportDir);
        else if (key == "autosavetodefault") readBool(v, s.autoSaveToDefault);
        else if (key == "autorevealexport") readBool(v, s.autoRevealExport);
        else if (key == "discardafterminutes" && v.is_number())
            s.discardAfterMinutes = normalizeDiscardMinutes(v.get<double>());
    }
    return s;
}

std::string settingsPath(std::string* why) {
    std::string dir = appDataDir(why);
    if (dir.empty()) return {};
    return pathUTF8(utf8Path(dir) / "settings.json");
}

Settings loadSettings() {
    std::lock_guard lock(settingsMu);
    Settings s = defaultSettings();
    std::string path = settingsPath();
    if (path.empty()) return s;
    s = settingsFromJson(readStored(path).value, s);
    return normalizeSettings(std::move(s));
}

void saveSettings(const Settings& record) {
    std::lock_guard lock(settingsMu);
    if (std::string dir = trimAscii(record.exportDir); !dir.empty() && !isLocalAbsolutePath(dir))
        throw Error("导出文件夹只能是本机文件夹的完整路径：" + dir);
    std::string why;
    std::string path = settingsPath(&why);
    if (!why.empty()) throw Error(why);
    if (path.empty()) return;
    Settings s = normalizeSettings(record);

    std::error_code ec;
    fs::path dir = fs::u8path(path).parent_path();
    fs::create_directories(dir, ec);
    if (ec) {
        std::string msg = "mkdir " + pathUTF8(dir) + ": " + errorText(ec);
        std::cerr << "settings mkdir: " << msg << std::endl;
        throw Error(msg);
    }

    std::string bytes = settingsToJson(s).dump(2, ' ', false, Json::error_handler_t::replace);
    // The next load would not read it.
    if (bytes.size() > kMaxFileBytes) throw Error("设置内容过大（超过 1 MB），未能保存");

    writeAtomically(path, bytes);
}

bool replaceStoredProxy(const std::string& expected, const std::string& proxy) {
    std::lock_guard lock(settingsMu);
    std::string path = settingsPath();
    if (path.empty()) return false;
    // A damaged file keeps what could not be read; it is left alone.
    LenientJson read = readStored(path);
    Json& stored = read.value;
    if (read.damaged || !stored.is_object() || normalizeSettings(settingsFromJson(stored, defaultSettings())).proxy != expected) return false;
    // Keys match in any case when read; none may keep the old value.
    for (auto& [key, value] : stored.items())
        if (lower(key) == "proxy" && value.is_string()) value = proxy;
    writeAtomically(path, stored.dump(2, ' ', false, Json::error_handler_t::replace));
    return true;
}

}  // namespace pavu
