#include "window_state.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/paths.h"
#include "service/json_reader.h"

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
}  // namespace

std::string windowStatePath() {
    std::string dir = appDataDir();
    return dir.empty() ? std::string() : (fs::path(dir) / "window-state.json").string();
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
    {
        std::ofstream out(fs::u8path(tmp), std::ios::binary | std::ios::trunc);
        out << all.dump(2);
        if (!out.flush()) {
            std::cerr << "window state: cannot write " << tmp << std::endl;
            return;
        }
    }
    std::error_code ec;
    fs::rename(fs::u8path(tmp), fs::u8path(path), ec);
    if (ec) std::cerr << "window state: " << ec.message() << std::endl;
}

}  // namespace pavu
