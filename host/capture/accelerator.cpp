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

bool sameShortcut(const std::string& a, const std::string& b) {
    try {
        return parseAccelerator(a) == parseAccelerator(b);
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

struct Reserved {
    unsigned mods;
    const char* key;
    const char* use;
};

const Reserved kReserved[] = {
    {kModCtrl, "C", "复制"},
    {kModCtrl, "Insert", "复制"},
    {kModCtrl, "X", "剪切"},
    {kModShift, "Delete", "剪切"},
    {kModCtrl, "V", "粘贴"},
    {kModShift, "Insert", "粘贴"},
    {kModCtrl, "Z", "撤销"},
    {kModCtrl, "Y", "重做"},
    {kModCtrl | kModShift, "Z", "重做"},
    {kModCtrl, "A", "全选"},
    {kModCtrl, "S", "保存"},
    {kModAlt, "F4", "关闭窗口"},
    {kModCtrl | kModAlt, "Delete", "系统安全选项"},
    {kModCtrl | kModAlt, "Backspace", "结束图形会话"},
    {kModAlt, "Tab", "切换窗口"},
    {kModAlt | kModShift, "Tab", "切换窗口"},
    {kModAlt, "Escape", "切换窗口"},
    {kModCtrl, "Escape", "打开开始菜单"},
    {kModCtrl | kModShift, "Escape", "打开任务管理器"},
};

// "Ctrl+Alt+Delete": the keys as a Windows user names them.
std::string keyNames(const Hotkey& key) {
    std::string out;
    if (key.mods & kModSuper) out += "Win+";
    if (key.mods & kModCtrl) out += "Ctrl+";
    if (key.mods & kModAlt) out += "Alt+";
    if (key.mods & kModShift) out += "Shift+";
    return out + key.key;
}

}  // namespace

void refuseReservedShortcut(const Hotkey& key) {
    std::string use;
    for (const auto& r : kReserved)
        if (r.mods == key.mods && r.key == key.key) use = r.use;
    // The Windows key with at most Shift: the system's own shortcuts (Win+D, Win+L ...).
    if ((key.mods & kModSuper) && !(key.mods & (kModCtrl | kModAlt))) use = "系统自带功能";
    // Ctrl+Alt+F1 to F12 switch to another console on Linux.
    if (key.mods == (kModCtrl | kModAlt) && key.key.size() >= 2 && key.key[0] == 'F' && std::stoi(key.key.substr(1)) <= 12)
        use = "切换控制台";
    if (!use.empty()) throw Error(keyNames(key) + " 用于" + use + "，不能设为全局划词快捷键");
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
