#include "accelerator.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "service/error.h"
#include "service/trim.h"

namespace pavu {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); i++) {
        if (i == s.size() || s[i] == '+') {
            parts.push_back(trimAscii(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

const std::map<std::string, unsigned> kModifiers = {
    {"alt", kModAlt},       {"option", kModAlt},     {"altgr", kModAlt},        {"ctrl", kModCtrl},
    {"control", kModCtrl},  {"shift", kModShift},    {"cmd", kModSuper},        {"command", kModSuper},
    {"super", kModSuper},   {"meta", kModSuper},     {"win", kModSuper},        {"cmdorctrl", kModCtrl},
    {"commandorcontrol", kModCtrl},
};

const std::map<std::string, std::string> kKeyNames = {
    {"plus", "Plus"},
    {"space", "Space"},
    {"tab", "Tab"},
    {"capslock", "CapsLock"},
    {"numlock", "NumLock"},
    {"scrolllock", "ScrollLock"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"ins", "Insert"},
    {"return", "Return"},
    {"enter", "Return"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"volumeup", "VolumeUp"},
    {"volumedown", "VolumeDown"},
    {"volumemute", "VolumeMute"},
    {"medianexttrack", "MediaNextTrack"},
    {"mediaprevioustrack", "MediaPreviousTrack"},
    {"mediastop", "MediaStop"},
    {"mediaplaypause", "MediaPlayPause"},
    {"printscreen", "PrintScreen"},
    {"numdec", "NumDec"},
    {"numadd", "NumAdd"},
    {"numsub", "NumSub"},
    {"nummult", "NumMult"},
    {"numdiv", "NumDiv"},
};

bool isSingleCharacter(const std::string& s) {
    if (s.empty()) return false;
    auto c = static_cast<unsigned char>(s[0]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len != s.size()) return false;
    return std::all_of(s.begin() + 1, s.end(), [](char b) { return (static_cast<unsigned char>(b) >> 6) == 2; });
}

std::string canonicalKey(const std::string& key) {
    std::string k = lower(key);
    if (k == "+") return "Plus";
    if (isSingleCharacter(key)) {
        return key.size() == 1 ? std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])))) : key;
    }
    if (auto it = kKeyNames.find(k); it != kKeyNames.end()) return it->second;
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'f' &&
        std::all_of(k.begin() + 1, k.end(), [](unsigned char c) { return std::isdigit(c); }) && k[1] != '0') {
        int n = std::stoi(k.substr(1));
        if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    }
    if (k.size() == 4 && k.rfind("num", 0) == 0 && std::isdigit(static_cast<unsigned char>(k[3])))
        return "Num" + k.substr(3);
    throw Error("无法识别的按键「" + key + "」");
}

}  // namespace

Hotkey parseAccelerator(const std::string& text) {
    std::vector<std::string> parts = split(text);
    std::string key = parts.back();
    parts.pop_back();
    // "Ctrl++" and "+" name the plus key: the last two parts are both empty.
    if (key.empty() && !parts.empty() && parts.back().empty()) {
        parts.pop_back();
        key = "+";
    }
    if (key.empty()) throw Error("快捷键格式无效：「" + trimAscii(text) + "」");
    Hotkey h;
    for (const auto& part : parts) {
        auto it = kModifiers.find(lower(part));
        if (part.empty()) throw Error("快捷键格式无效：「" + trimAscii(text) + "」");
        if (it == kModifiers.end()) throw Error("无法识别的修饰键「" + part + "」");
        h.mods |= it->second;
    }
    h.key = canonicalKey(key);
    return h;
}

std::string prettyAccelerator(const std::string& text) {
    bool control = false, option = false, shift = false, command = false;
    std::vector<std::string> keys;
    for (const auto& part : split(text)) {
        if (part.empty()) continue;
        if (part == "Ctrl" || part == "Control") control = true;
        else if (part == "Alt" || part == "Option") option = true;
        else if (part == "Shift") shift = true;
        else if (part == "Cmd" || part == "Command" || part == "Super" || part == "CmdOrCtrl" || part == "CommandOrControl")
            command = true;
        else keys.push_back(part);
    }
    std::string out;
    if (control) out += "⌃";
    if (option) out += "⌥";
    if (shift) out += "⇧";
    if (command) out += "⌘";
    for (size_t i = 0; i < keys.size(); i++) out += (i ? "+" : "") + keys[i];
    return out;
}

}  // namespace pavu
