#pragma once
#include <functional>
#include <memory>
#include <string>

namespace pavu {

enum HotkeyModifier : unsigned {
    kModAlt = 1,
    kModCtrl = 2,
    kModShift = 4,
    kModSuper = 8,
};

// A parsed global shortcut: modifier bits and a key name in its canonical spelling
// ("P", "7", "F5", "Num3", "Space", "PageUp", "VolumeUp", ...).
struct Hotkey {
    unsigned mods = 0;
    std::string key;
    bool operator==(const Hotkey&) const = default;
};

// The system's global hotkeys. `add` throws pavu::Error when the key has no system key or
// the system refuses the combination; `onPress` runs on the backend's own thread, once per
// press (holding the keys down does not repeat).
class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;
    virtual void add(const Hotkey& key, std::function<void()> onPress) = 0;
    virtual void remove(const Hotkey& key) = 0;
};

// X11 key grabs on Linux, RegisterHotKey on Windows. Without a display it refuses every key.
std::unique_ptr<GlobalHotkeys> systemHotkeys();

}  // namespace pavu
