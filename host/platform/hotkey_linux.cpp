/*
 * Implements global shortcuts on X11 by grabbing keys on the root window. A hotkey's name becomes
 * a keysym and then a keycode, its modifiers become an X mask, and each grab is registered with
 * every CapsLock and NumLock combination. One thread owns the X connection: add and remove queue
 * packaged tasks, wake it through a pipe and wait for the result. The same thread reads key events
 * and calls each callback once per press. Without a display every add is refused.
 */
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "hotkey.h"
#include "service/error.h"
#include "x11_errors.h"

namespace pavu {

namespace {

// Names that are not a single character; keysymFor checks them before its other rules.
const std::map<std::string, KeySym> kNamedKeys = {
    {"Plus", XK_plus},
    {"Space", XK_space},
    {"Tab", XK_Tab},
    {"CapsLock", XK_Caps_Lock},
    {"NumLock", XK_Num_Lock},
    {"ScrollLock", XK_Scroll_Lock},
    {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},
    {"Insert", XK_Insert},
    {"Return", XK_Return},
    {"Up", XK_Up},
    {"Down", XK_Down},
    {"Left", XK_Left},
    {"Right", XK_Right},
    {"Home", XK_Home},
    {"End", XK_End},
    {"PageUp", XK_Page_Up},
    {"PageDown", XK_Page_Down},
    {"Escape", XK_Escape},
    {"VolumeUp", XF86XK_AudioRaiseVolume},
    {"VolumeDown", XF86XK_AudioLowerVolume},
    {"VolumeMute", XF86XK_AudioMute},
    {"MediaNextTrack", XF86XK_AudioNext},
    {"MediaPreviousTrack", XF86XK_AudioPrev},
    {"MediaStop", XF86XK_AudioStop},
    {"MediaPlayPause", XF86XK_AudioPlay},
    {"PrintScreen", XK_Print},
    {"NumDec", XK_KP_Decimal},
    {"NumAdd", XK_KP_Add},
    {"NumSub", XK_KP_Subtract},
    {"NumMult", XK_KP_Multiply},
    {"NumDiv", XK_KP_Divide},
};

// Decodes a key name made of one UTF-8 character; 0 when it is not one character.
uint32_t singleCodePoint(const std::string& s) {
    if (s.empty()) return 0;
    auto c = static_cast<unsigned char>(s[0]);
    // The lead byte gives the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives
    // 3, 11110xxx gives 4, and anything else gives 0. The string must be exactly that long.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || s.size() != len) return 0;
    // Keeps the lead byte's payload bits: "é" (C3 A9) gives C3 & 0x1F = 0x03, then (0x03 << 6) |
    // 0x29 = 0xE9.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t i = 1; i < len; i++) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

KeySym keysymFor(const std::string& key) {
    if (auto it = kNamedKeys.find(key); it != kNamedKeys.end()) return it->second;
    if (key.size() >= 2 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1])))
        return XK_F1 + std::stoi(key.substr(1)) - 1;
    if (key.size() == 4 && key.rfind("Num", 0) == 0) return XK_KP_0 + (key[3] - '0');
    uint32_t cp = singleCodePoint(key);
    // Letters bind by their lowercase keysym, so "P" gives 'p'; Shift lives only in the modifier
    // mask.
    if (cp >= 'A' && cp <= 'Z') return cp - 'A' + 'a';
    if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF)) return cp;
    // Beyond Latin-1, X keysyms are 0x01000000 plus the code point, so U+20AC gives 0x010020AC.
    if (cp > 0xFF) return 0x01000000 | cp;
    return NoSymbol;
}

std::string describe(const Hotkey& k) {
    std::string s;
    if (k.mods & kModCtrl) s += "Ctrl+";
    if (k.mods & kModAlt) s += "Alt+";
    if (k.mods & kModShift) s += "Shift+";
    if (k.mods & kModSuper) s += "Super+";
    return s + k.key;
}

// Stands in when XOpenDisplay fails; nothing can be added, so remove has nothing to undo.
class UnavailableHotkeys : public GlobalHotkeys {
public:
    void add(const Hotkey&, std::function<void()>) override {
        throw Error("无法连接到 X 显示服务，全局快捷键不可用");
    }
    void remove(const Hotkey&) override {}
};

// One X connection and one thread: every Xlib call on the connection happens on that
// thread; add and remove hand their work to it and wait.
class X11Hotkeys : public GlobalHotkeys {
public:
    explicit X11Hotkeys(Display* dpy) : dpy_(dpy), root_(DefaultRootWindow(dpy)) {
        x11TrapErrors(dpy_);
        Bool supported = False;
        // Asks the server not to send a release before each repeated press; handle still filters
        // release/press pairs for servers that lack this.
        XkbSetDetectableAutoRepeat(dpy_, True, &supported);
        XSelectInput(dpy_, root_, KeyPressMask | KeyReleaseMask);
        if (pipe(wake_) != 0) throw Error("hotkey: pipe failed");
        thread_ = std::thread([this] { loop(); });
    }

    ~X11Hotkeys() override {
        // stop_ is set by a task on the event thread, which ends its loop. The join comes first,
        // so nothing is using the pipe or display when they are closed.
        onThread([this] { stop_ = true; });
        thread_.join();
        close(wake_[0]);
        close(wake_[1]);
        x11ReleaseErrors(dpy_);
        XCloseDisplay(dpy_);
    }

    void add(const Hotkey& key, std::function<void()> onPress) override {
        // References are captured because onThread waits; an Error thrown by grab reaches the
        // caller through the future.
        onThread([&] { grab(key, std::move(onPress)); });
    }

    void remove(const Hotkey& key) override {
        onThread([&] {
            for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
                if (it->key != key) continue;
                for (unsigned extra : lockVariants()) XUngrabKey(dpy_, it->code, it->mask | extra, root_);
                x11SyncError(dpy_);
                grabs_.erase(it);
                return;
            }
        });
    }

private:
    struct Grab {
        Hotkey key;
        KeyCode code;
        unsigned mask;
        std::function<void()> onPress;
        bool down = false;
    };

    // Runs `fn` on the event thread and waits; rethrows what it throws.
    void onThread(std::function<void()> fn) {
        std::packaged_task<void()> task(std::move(fn));
        auto done = task.get_future();
        {
            std::lock_guard lock(mu_);
            tasks_.push_back(std::move(task));
        }
        char b = 1;
        [[maybe_unused]] auto n = write(wake_[1], &b, 1);
        done.get();
    }

    // Returns the bit of the modifier slot that holds sym's keycode, taking the last slot if
    // several match. Returns fallback when the keysym has no keycode or sits in no slot.
    unsigned modifierMask(KeySym sym, unsigned fallback) {
        KeyCode code = XKeysymToKeycode(dpy_, sym);
        unsigned mask = 0;
        if (XModifierKeymap* map = XGetModifierMapping(dpy_)) {
            for (int m = 0; m < 8 && code; m++)
                for (int i = 0; i < map->max_keypermod; i++)
                    if (map->modifiermap[m * map->max_keypermod + i] == code) mask = 1u << m;
            XFreeModifiermap(map);
        }
        return mask ? mask : fallback;
    }

    // The same grab is needed with CapsLock and NumLock on or off.
    std::vector<unsigned> lockVariants() {
        unsigned num = modifierMask(XK_Num_Lock, Mod2Mask);
        // With NumLock on Mod2 the variants are 0, Lock, Mod2 and Lock|Mod2, so each hotkey takes
        // four grabs.
        return {0, LockMask, num, num | LockMask};
    }

    void grab(const Hotkey& key, std::function<void()> onPress) {
        KeySym sym = keysymFor(key.key);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
        if (code == 0) throw Error("按键「" + key.key + "」无法对应到系统按键");
        unsigned mask = 0;
        if (key.mods & kModShift) mask |= ShiftMask;
        if (key.mods & kModCtrl) mask |= ControlMask;
        if (key.mods & kModAlt) mask |= modifierMask(XK_Alt_L, Mod1Mask);
        if (key.mods & kModSuper) mask |= modifierMask(XK_Super_L, Mod4Mask);
        x11SyncError(dpy_);
        auto variants = lockVariants();
        for (unsigned extra : variants) XGrabKey(dpy_, code, mask | extra, root_, True, GrabModeAsync, GrabModeAsync);
        // A failure in any variant undoes all four grabs, so no half-registered combination stays.
        if (x11SyncError(dpy_) != 0) {
            for (unsigned extra : variants) XUngrabKey(dpy_, code, mask | extra, root_);
            x11SyncError(dpy_);
            throw Error("快捷键 " + describe(key) + " 已被其他程序占用或被系统拒绝");
        }
        grabs_.push_back({key, code, mask, std::move(onPress)});
    }

    void handle(XEvent& ev) {
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
            return;
        }
        if (ev.type != KeyPress && ev.type != KeyRelease) return;
        unsigned num = modifierMask(XK_Num_Lock, Mod2Mask);
        // Drops CapsLock, NumLock and pointer-button bits, so Ctrl+P pressed with CapsLock on
        // still equals a stored mask of ControlMask.
        unsigned state = ev.xkey.state & ~(LockMask | num) & (ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask);
        for (auto& g : grabs_) {
            if (g.code != ev.xkey.keycode) continue;
            if (ev.type == KeyRelease) {
                // Without detectable auto-repeat a held key sends release/press pairs.
                if (XEventsQueued(dpy_, QueuedAfterReading)) {
                    XEvent next;
                    XPeekEvent(dpy_, &next);
                    if (next.type == KeyPress && next.xkey.keycode == ev.xkey.keycode && next.xkey.time == ev.xkey.time) {
                        XNextEvent(dpy_, &next);
                        return;
                    }
                }
                g.down = false;
            } else if (state == g.mask && !g.down) {
                g.down = true;
                // Runs on the event thread, so a callback that calls add or remove would wait on
                // itself.
                g.onPress();
            }
        }
    }

    void loop() {
        while (!stop_) {
            // Xlib may already hold read events that the socket no longer shows, so its queue is
            // emptied before poll sleeps.
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                handle(ev);
            }
            pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            poll(fds, 2, -1);
            if (fds[1].revents & POLLIN) {
                char buf[64];
                [[maybe_unused]] auto n = read(wake_[0], buf, sizeof buf);
            }
            std::deque<std::packaged_task<void()>> tasks;
            {
                std::lock_guard lock(mu_);
                // Tasks run outside the lock, so callers can queue more meanwhile.
                tasks.swap(tasks_);
            }
            for (auto& t : tasks) t();
        }
    }

    Display* dpy_;
    Window root_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mu_;
    std::deque<std::packaged_task<void()>> tasks_;
    std::vector<Grab> grabs_;  // event thread only
    bool stop_ = false;        // event thread only
};

}  // namespace

std::unique_ptr<GlobalHotkeys> systemHotkeys() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return std::make_unique<UnavailableHotkeys>();
    return std::make_unique<X11Hotkeys>(dpy);
}

}  // namespace pavu
