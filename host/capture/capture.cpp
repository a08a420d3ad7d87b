#include "capture.h"

#include <iostream>
#include <set>
#include <thread>

#include "service/trim.h"

namespace pavu {

namespace {

using namespace std::chrono_literals;

const std::set<std::string> kCopyRouteApps = {
    "com.apple.Safari",        "com.apple.SafariTechnologyPreview", "com.google.Chrome",
    "com.google.Chrome.canary", "org.chromium.Chromium",            "company.thebrowser.Browser",
    "company.thebrowser.dia",  "com.microsoft.edgemac",             "com.brave.Browser",
    "com.vivaldi.Vivaldi",     "org.mozilla.firefox",               "com.operasoftware.Opera",
    "app.zen-browser.zen",     "com.apple.mail",                    "com.apple.Notes",
    "md.obsidian",             "notion.id",
};

const std::set<std::string> kPrivateApps = {
    "com.1password.1password", "com.agilebits.onepassword7", "com.apple.keychainaccess", "com.apple.Passwords",
    "com.bitwarden.desktop",   "com.lastpass.LastPass",      "com.dashlane.Dashlane",
};

const char* kNoAccess = "grab: Accessibility permission is missing";
const char* kPrivate = "grab: the frontmost app is private";

constexpr auto kModifierWait = 600ms;
constexpr auto kCopyWait = 450ms;
constexpr auto kCopyPoll = 15ms;
constexpr auto kFormatsSettle = 30ms;

bool isBlank(const std::string& s) { return s.find_first_not_of(kAsciiSpace) == std::string::npos; }

class RealClock : public CaptureClock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

// Runs the end operation of `begin` on every way out.
struct EndGuard {
    std::function<void()> end;
    ~EndGuard() {
        if (end) end();
    }
};

Capture throughClipboard(CaptureSystem& sys, CaptureClock& clock, const Source& src, const Selection& sel) {
    sys.waitModifiersUp(kModifierWait);
    int64_t before = sys.changeCount();
    auto saved = sys.backup();
    sys.sendCopy();
    bool changed = false;
    for (auto start = clock.now();;) {
        if (sys.changeCount() != before) {
            changed = true;
            break;
        }
        if (clock.now() - start >= kCopyWait) break;
        clock.sleep(kCopyPoll);
    }
    Capture c{.source = src};
    if (changed) {
        clock.sleep(kFormatsSettle);
        ClipboardText read;
        try {
            read = sys.readClipboard();
        } catch (...) {
            saved->restore();
            throw;
        }
        saved->restore();
        c.text = std::move(read.text);
        c.html = std::move(read.html);
    } else {
        saved->discard();
    }
    if (isBlank(c.text) && sel.found) {
        c.text = sel.text;
        c.html.clear();
    }
    return c;
}

CaptureResult capture(CaptureSystem& sys, CaptureClock& clock) {
    EndGuard guard{sys.begin()};
    Source src = sys.frontmost();
    if (src.own) return {.capture = {.source = src}};
    if (isPrivateApp(src.bundleId)) return {{.source = src}, CaptureFault::Private, kPrivate};
    if (!sys.trusted()) return {{.source = src}, CaptureFault::NoAccess, kNoAccess};
    Selection sel = sys.selectedText();
    if (sel.found && isBlank(sel.text)) return {.capture = {.source = src}};
    if (sel.found && !isCopyRouteApp(src.bundleId)) return {.capture = {.text = sel.text, .source = src}};
    return {.capture = throughClipboard(sys, clock, src, sel)};
}

}  // namespace

CaptureClock& realClock() {
    static RealClock clock;
    return clock;
}

bool isCopyRouteApp(const std::string& bundleId) { return kCopyRouteApps.count(bundleId) > 0; }
bool isPrivateApp(const std::string& bundleId) { return kPrivateApps.count(bundleId) > 0; }

CaptureResult runCapture(CaptureSystem& sys, CaptureClock& clock) {
    try {
        return capture(sys, clock);
    } catch (const std::exception& e) {
        return {{}, CaptureFault::Other, e.what()};
    }
}

std::string captureNotice(const CaptureResult& r) {
    switch (r.fault) {
        case CaptureFault::NoAccess: return "no-access";
        case CaptureFault::Private: return "private";
        case CaptureFault::Other:
            std::cerr << "grab: " << r.error << std::endl;
            return "empty";
        case CaptureFault::None: break;
    }
    if (r.capture.source.own) return "";
    return r.capture.text.empty() ? "empty" : "";
}

Json captureToJson(const Capture& c) {
    return Json{{"text", c.text},
                {"html", c.html},
                {"source",
                 {{"app", c.source.app}, {"bundleId", c.source.bundleId}, {"title", c.source.title}, {"url", c.source.url}}}};
}

}  // namespace pavu
