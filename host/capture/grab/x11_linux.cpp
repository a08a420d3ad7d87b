#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/x11_errors.h"
#include "x11.h"

namespace pavu {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long one selection owner gets to answer a request.
constexpr auto kOwnerTimeout = 300ms;
// Most formats kept by a clipboard backup, and the time it may take in all: a slow
// owner must not hold up the copy.
constexpr size_t kMaxBackupFormats = 24;
constexpr auto kBackupBudget = 500ms;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Some programs offer HTML as UTF-16 with a byte order mark.
std::string htmlAsUtf8(const std::string& raw) {
    if (raw.size() < 2 || static_cast<unsigned char>(raw[0]) != 0xFF || static_cast<unsigned char>(raw[1]) != 0xFE)
        return raw;
    std::string out;
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
        uint32_t cp = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < raw.size()) {
            uint32_t lo = static_cast<unsigned char>(raw[i + 2]) | (static_cast<unsigned char>(raw[i + 3]) << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (cp == 0) break;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;       // format 8 and 16
    std::vector<long> items;  // format 32
};

class X11Backup : public ClipboardBackup {
public:
    X11Backup(ClipboardFormats saved, std::function<void(const ClipboardFormats&)> restore)
        : saved_(std::move(saved)), restore_(std::move(restore)) {}
    void restore() override {
        if (restore_) restore_(saved_);
    }
    void discard() override { saved_.clear(); }

private:
    ClipboardFormats saved_;
    std::function<void(const ClipboardFormats&)> restore_;
};

class X11Capture : public CaptureSystem {
public:
    explicit X11Capture(std::function<void(const ClipboardFormats&)> restore) : restore_(std::move(restore)) {}

    std::function<void()> begin() override {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) throw std::runtime_error("cannot open the X display");
        x11TrapErrors(dpy_);
        root_ = DefaultRootWindow(dpy_);
        win_ = XCreateSimpleWindow(dpy_, root_, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(dpy_, win_, PropertyChangeMask);
        clipboard_ = atom("CLIPBOARD");
        prop_ = atom("PAVU_SELECTION");
        auto end = [this] {
            XDestroyWindow(dpy_, win_);
            x11ReleaseErrors(dpy_);
            XCloseDisplay(dpy_);
            dpy_ = nullptr;
        };
        int errorBase = 0;
        if (!XFixesQueryExtension(dpy_, &fixesEvent_, &errorBase)) {
            end();
            throw std::runtime_error("the XFixes extension is missing");
        }
        XFixesSelectSelectionInput(dpy_, root_, clipboard_, XFixesSetSelectionOwnerNotifyMask);
        XSync(dpy_, False);
        return end;
    }

    Source frontmost() override {
        Window w = activeWindow();
        Source src;
        if (w == None) return src;
        src.title = windowTitle(w);
        if (XClassHint hint{}; XGetClassHint(dpy_, w, &hint)) {
            std::string name = hint.res_name ? hint.res_name : "", cls = hint.res_class ? hint.res_class : "";
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            src.app = cls.empty() ? name : cls;
            src.bundleId = bundleIdForClass(cls, name);
        }
        Property pid = readProperty(w, atom("_NET_WM_PID"), false);
        src.own = pid.format == 32 && !pid.items.empty() && pid.items[0] == getpid();
        x11SyncError(dpy_);
        return src;
    }

    bool trusted() override { return true; }

    Selection selectedText() override {
        if (XGetSelectionOwner(dpy_, XA_PRIMARY) == None) return {};
        auto text = textOf(XA_PRIMARY);
        if (!text) return {};
        return {*text, true};
    }

    // Waits for every key, not only the modifiers: while the shortcut's own key is down the
    // key grab is active and would swallow the copy keystroke.
    void waitModifiersUp(std::chrono::milliseconds max) override {
        for (auto start = Clock::now(); Clock::now() - start < max;) {
            char keys[32];
            XQueryKeymap(dpy_, keys);
            if (std::all_of(std::begin(keys), std::end(keys), [](char b) { return b == 0; })) return;
            std::this_thread::sleep_for(10ms);
        }
    }

    int64_t changeCount() override {
        XEvent ev;
        while (XCheckTypedEvent(dpy_, fixesEvent_ + XFixesSelectionNotify, &ev)) changes_++;
        return changes_;
    }

    std::unique_ptr<ClipboardBackup> backup() override {
        ClipboardFormats saved;
        std::set<std::string> seen;
        auto deadline = Clock::now() + kBackupBudget;
        for (const std::string& target : targetsOf(clipboard_)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (saved.size() >= kMaxBackupFormats || left <= 0ms) break;
            std::string mime = target == "UTF8_STRING" ? "text/plain" : target;
            if (mime.find('/') == std::string::npos || mime.rfind("text/plain;", 0) == 0 || seen.count(mime)) continue;
            auto data = convert(clipboard_, atom(target.c_str()), std::min<std::chrono::milliseconds>(left, kOwnerTimeout));
            if (!data || data->format != 8) continue;
            seen.insert(mime);
            saved.emplace_back(mime, std::move(data->bytes));
        }
        return std::make_unique<X11Backup>(std::move(saved), restore_);
    }

    void sendCopy() override {
        KeyCode ctrl = XKeysymToKeycode(dpy_, XK_Control_L), c = XKeysymToKeycode(dpy_, XK_c);
        XTestFakeKeyEvent(dpy_, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, c, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, c, False, CurrentTime);
        XTestFakeKeyEvent(dpy_, ctrl, False, CurrentTime);
        XSync(dpy_, False);
    }

    ClipboardText readClipboard() override {
        ClipboardText out;
        out.text = textOf(clipboard_).value_or("");
        auto targets = targetsOf(clipboard_);
        if (std::find(targets.begin(), targets.end(), "text/html") != targets.end()) {
            if (auto html = convert(clipboard_, atom("text/html")); html && html->format == 8)
                out.html = htmlAsUtf8(html->bytes);
        }
        return out;
    }

private:
    Atom atom(const char* name) { return XInternAtom(dpy_, name, False); }

    std::string atomName(Atom a) {
        char* n = XGetAtomName(dpy_, a);
        if (!n) return {};
        std::string s = n;
        XFree(n);
        return s;
    }

    // The window manager's active window; without a window manager, the top-level
    // window that holds the input focus.
    Window activeWindow() {
        Property active = readProperty(root_, atom("_NET_ACTIVE_WINDOW"), false);
        if (active.format == 32 && !active.items.empty() && active.items[0] != 0) return active.items[0];
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        for (Window w = focus; w != None && w != PointerRoot && w != root_;) {
            if (XClassHint hint{}; XGetClassHint(dpy_, w, &hint)) {
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
                return w;
            }
            Window rootRet = None, parent = None, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(dpy_, w, &rootRet, &parent, &children, &n)) break;
            if (children) XFree(children);
            w = parent;
        }
        return None;
    }

    std::string windowTitle(Window w) {
        Property name = readProperty(w, atom("_NET_WM_NAME"), false);
        if (name.type != None && name.format == 8) return name.bytes;
        XTextProperty tp{};
        std::string title;
        if (XGetWMName(dpy_, w, &tp) && tp.value) {
            char** list = nullptr;
            int count = 0;
            if (Xutf8TextPropertyToTextList(dpy_, &tp, &list, &count) >= Success && count > 0 && list) title = list[0];
            if (list) XFreeStringList(list);
            XFree(tp.value);
        }
        return title;
    }

    Property readProperty(Window w, Atom prop, bool remove) {
        Property out;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, w, prop, 0, 1L << 26, remove ? True : False, AnyPropertyType, &out.type,
                               &out.format, &count, &after, &data) != Success) {
            return {};
        }
        if (data) {
            if (out.format == 32) {
                auto* longs = reinterpret_cast<long*>(data);
                out.items.assign(longs, longs + count);
            } else {
                out.bytes.assign(reinterpret_cast<char*>(data), count * (out.format / 8));
            }
            XFree(data);
        }
        return out;
    }

    struct Match {
        Window win;
        int type;
        Atom prop;
    };

    static Bool matches(Display*, XEvent* ev, XPointer arg) {
        auto* m = reinterpret_cast<Match*>(arg);
        if (ev->type != m->type) return False;
        if (m->type == SelectionNotify) return ev->xselection.requestor == m->win;
        return ev->xproperty.window == m->win && ev->xproperty.atom == m->prop && ev->xproperty.state == PropertyNewValue;
    }

    bool waitEvent(Match m, XEvent& ev, std::chrono::milliseconds timeout) {
        for (auto start = Clock::now(); Clock::now() - start < timeout;) {
            if (XCheckIfEvent(dpy_, &ev, matches, reinterpret_cast<XPointer>(&m))) return true;
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        return false;
    }

    // Asks the owner of `selection` for `target`; nothing when it refuses or does not answer.
    std::optional<Property> convert(Atom selection, Atom target, std::chrono::milliseconds timeout = kOwnerTimeout) {
        XDeleteProperty(dpy_, win_, prop_);
        XConvertSelection(dpy_, selection, target, prop_, win_, CurrentTime);
        XEvent ev;
        if (!waitEvent({win_, SelectionNotify, prop_}, ev, timeout) || ev.xselection.property == None) return std::nullopt;
        Property p = readProperty(win_, prop_, true);
        if (p.type != atom("INCR")) return p;
        // Large data arrives in chunks: each deletion asks for the next; an empty one ends it.
        Property whole;
        while (true) {
            Property chunk = readProperty(win_, prop_, true);
            if (chunk.type == None) {
                if (!waitEvent({win_, PropertyNotify, prop_}, ev, kOwnerTimeout)) return std::nullopt;
                continue;
            }
            if (chunk.bytes.empty() && chunk.items.empty()) return whole;
            whole.type = chunk.type;
            whole.format = chunk.format;
            whole.bytes += chunk.bytes;
            whole.items.insert(whole.items.end(), chunk.items.begin(), chunk.items.end());
        }
    }

    std::optional<std::string> textOf(Atom selection) {
        for (const char* target : {"UTF8_STRING", "STRING"}) {
            auto p = convert(selection, atom(target));
            if (p && p->format == 8) return p->bytes;
        }
        return std::nullopt;
    }

    std::vector<std::string> targetsOf(Atom selection) {
        std::vector<std::string> names;
        if (XGetSelectionOwner(dpy_, selection) == None) return names;
        auto p = convert(selection, atom("TARGETS"));
        if (!p || p->format != 32) return names;
        for (long a : p->items) names.push_back(atomName(static_cast<Atom>(a)));
        x11SyncError(dpy_);
        return names;
    }

    std::function<void(const ClipboardFormats&)> restore_;
    Display* dpy_ = nullptr;
    Window root_ = None, win_ = None;
    Atom clipboard_ = None, prop_ = None;
    int fixesEvent_ = 0;
    int64_t changes_ = 0;
};

const std::map<std::string, std::string> kClassIds = {
    {"firefox", "org.mozilla.firefox"},
    {"firefox-esr", "org.mozilla.firefox"},
    {"google-chrome", "com.google.Chrome"},
    {"google-chrome-unstable", "com.google.Chrome.canary"},
    {"chromium", "org.chromium.Chromium"},
    {"chromium-browser", "org.chromium.Chromium"},
    {"brave-browser", "com.brave.Browser"},
    {"vivaldi-stable", "com.vivaldi.Vivaldi"},
    {"opera", "com.operasoftware.Opera"},
    {"microsoft-edge", "com.microsoft.edgemac"},
    {"zen", "app.zen-browser.zen"},
    {"obsidian", "md.obsidian"},
    {"notion", "notion.id"},
    {"1password", "com.1password.1password"},
    {"bitwarden", "com.bitwarden.desktop"},
};

}  // namespace

std::string bundleIdForClass(const std::string& resClass, const std::string& resName) {
    for (const auto& key : {lower(resClass), lower(resName)})
        if (auto it = kClassIds.find(key); it != kClassIds.end()) return it->second;
    return resClass.empty() ? resName : resClass;
}

std::unique_ptr<CaptureSystem> makeX11Capture(std::function<void(const ClipboardFormats&)> restore) {
    return std::make_unique<X11Capture>(std::move(restore));
}

}  // namespace pavu
