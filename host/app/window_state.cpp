#include "window_state.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/paths.h"
#include "service/json_reader.h"
#include "service/utf8_path.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {
Json readFile(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) return Json::object();
    std::stringstream b;
    b << in.rdbuf();
    Json j = parseJson(b.str());
    return j.is_object() ? j : Json::object();
}

// Writes a new file at `path`, never through a link: whatever is there goes first, and the
// file is created exclusively, so an entry that reappears is refused rather than followed.
bool writeFresh(const std::string& path, const std::string& bytes) {
#ifdef _WIN32
    std::error_code ignored;
    fs::remove(fs::u8path(path), ignored);
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out.flush());
#else
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        done += size_t(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
#endif
}
}  // namespace

std::string windowStatePath() {
    std::string dir = appDataDir();
    return dir.empty() ? std::string() : pathUTF8(utf8Path(dir) / "window-state.json");
}

std::optional<WindowState> readWindowState(const std::string& path, const std::string& key, int minWidth, int minHeight) {
    if (path.empty()) return std::nullopt;
    Json all = readFile(path);
    auto it = all.find(key);
    if (it == all.end() || !it->is_object()) return std::nullopt;
    const Json& j = *it;
    for (const char* k : {"x", "y", "width", "height"})
        if (!j.contains(k) || !j[k].is_number_integer()) return std::nullopt;
    WindowState s{j["x"].get<int>(), j["y"].get<int>(), j["width"].get<int>(), j["height"].get<int>(),
                  j.contains("maximized") && j["maximized"].is_boolean() && j["maximized"].get<bool>()};
    if (s.width <= 0 || s.height <= 0) return std::nullopt;
    s.width = std::max(s.width, minWidth);
    s.height = std::max(s.height, minHeight);
    return s;
}

void writeWindowState(const std::string& path, const std::string& key, const WindowState& s) {
    if (path.empty()) return;
    Json all = readFile(path);
    all[key] = Json{{"x", s.x}, {"y", s.y}, {"width", s.width}, {"height", s.height}, {"maximized", s.maximized}};
    std::string tmp = path + ".tmp";
    if (!writeFresh(tmp, all.dump(2))) {
        std::cerr << "window state: cannot write " << tmp << std::endl;
        return;
    }
    std::error_code ec;
    fs::rename(fs::u8path(tmp), fs::u8path(path), ec);
    if (ec) std::cerr << "window state: " << ec.message() << std::endl;
}

}  // namespace pavu
