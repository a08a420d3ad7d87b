// The real X11 shortcut and capture: a helper X client plays the application the user
// selected text in, xdotool presses the shortcut.
#include <gtest/gtest.h>
#include <poll.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "capture/install.h"
#include "capture_test_display.h"
#include "service/services.h"

// Xlib's macros (None, Bool, Status) clash with other headers: included last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace pavu;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Registered with gtest, whose global environments are set up before any test. DISPLAY is
// therefore set before app() first builds the QGuiApplication.
const auto* kDisplayEnv = testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

// Built on the first call and never deleted. argc and argv are static because QGuiApplication
// keeps references to them for its whole life.
QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "capture_x11_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = new QGuiApplication(argc, argv);
    return *a;
}

// Runs main-loop work on the test's main thread, which pumps events while it waits.
class TestShell : public Shell {
public:
    void showStudio() override { shows++; }
    void hideStudio() override {}
    void emitEvent(const std::string& name, const Json& payload) override {
        std::lock_guard lock(mu);
        events.push_back(name + " " + payload.dump());
    }
    void updateTrayShortcut(const std::string&) override {}
    void updateTrayUpdateStatus(const std::string&, const std::string&) override {}
    void relaunch() override {}
    // Off the main thread, this blocks until the main thread handles the queued call. That happens
    // only while the test pumps events, for example in pumpUntil.
    void runOnMain(const std::function<void()>& fn) override {
        if (QThread::currentThread() == app().thread()) fn();
        else QMetaObject::invokeMethod(&app(), fn, Qt::BlockingQueuedConnection);
    }
    std::mutex mu;
    std::atomic<int> shows{0};
    std::vector<std::string> events;
};

// Checks done before each round, pumps Qt events between 5 ms sleeps, and gives false once the
// limit passes, 5 s by default.
template <class Pred>
bool pumpUntil(Pred done, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        app().processEvents();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Runs a command while the main loop keeps serving the clipboard; gives its output.
std::string runPumping(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // The process is not killed on timeout; whatever output it produced so far is returned.
    pumpUntil([&] { return p.state() == QProcess::NotRunning; }, 5000ms);
    return p.readAllStandardOutput().toStdString();
}

// xclip serves the clipboard from a background child that may take a moment to own it.
void setClipboardWithXclip(const std::string& text) {
    // execute returns when sh exits, while xclip's background child keeps serving the clipboard.
    QProcess::execute("sh", {"-c", QString::fromStdString("printf '" + text + "' | xclip -selection clipboard >/dev/null 2>&1")});
    // Reads the clipboard back until it matches, because the child may not own it yet.
    ASSERT_TRUE(pumpUntil([&] { return runPumping("xclip", {"-o", "-selection", "clipboard"}) == text; }))
        << "xclip did not take the clipboard";
}

// An X client standing in for another application: a focused window that owns PRIMARY
// and copies to CLIPBOARD when it receives Ctrl+C.
class SourceApp {
public:
    // Tests fill this positionally in field order: name, cls, title, pid, primary, copyText,
    // copyHtml, announceActive, answersCopy.
    struct Options {
        std::string name, cls, title;
        long pid;
        std::string primary;
        std::string copyText, copyHtml;
        bool announceActive = true;  // set _NET_ACTIVE_WINDOW as a window manager would
        bool answersCopy = true;     // takes CLIPBOARD on Ctrl+C
    };

    explicit SourceApp(Options o) : o_(std::move(o)) {
        dpy_ = XOpenDisplay(nullptr);
        root_ = DefaultRootWindow(dpy_);
        win_ = XCreateSimpleWindow(dpy_, root_, 10, 10, 200, 100, 0, 0, 0xffffff);
        XSelectInput(dpy_, win_, KeyPressMask | StructureNotifyMask);
        // The two strings become the WM_CLASS instance name and class.
        XClassHint hint{o_.name.data(), o_.cls.data()};
        XSetClassHint(dpy_, win_, &hint);
        XChangeProperty(dpy_, win_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(o_.title.data()), static_cast<int>(o_.title.size()));
        // Format 32 properties take their data as long values in Xlib, so the pid is passed as a
        // long.
        XChangeProperty(dpy_, win_, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&o_.pid), 1);
        XMapRaised(dpy_, win_);
        XEvent ev;
        // Waits for the window to be mapped, because X rejects input focus on a window that is not
        // viewable.
        do XWindowEvent(dpy_, win_, StructureNotifyMask, &ev);
        while (ev.type != MapNotify);
        XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
        if (o_.announceActive)
            XChangeProperty(dpy_, root_, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&win_), 1);
        // Owning PRIMARY lets a capture read o_.primary without any keystroke.
        XSetSelectionOwner(dpy_, XA_PRIMARY, win_, CurrentTime);
        // Makes the server process every request above before the test presses keys or starts the
        // loop.
        XSync(dpy_, False);
        thread_ = std::thread([this] { loop(); });
    }

    // Joins the loop first, so only one thread uses dpy_ at a time.
    ~SourceApp() {
        stop_ = true;
        thread_.join();
        if (o_.announceActive) XDeleteProperty(dpy_, root_, atom("_NET_ACTIVE_WINDOW"));
        XDestroyWindow(dpy_, win_);
        XCloseDisplay(dpy_);
    }

    int copies() const { return copies_; }
    int seenCopies() const { return seenCopies_; }

private:
    Atom atom(const char* n) { return XInternAtom(dpy_, n, False); }

    void answer(const XSelectionRequestEvent& req) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = req.requestor;
        reply.selection = req.selection;
        reply.target = req.target;
        reply.time = req.time;
        // Some requestors pass no property. The reply then uses the target as the property.
        reply.property = req.property == None ? req.target : req.property;
        bool primary = req.selection == XA_PRIMARY;
        // PRIMARY never offers HTML. CLIPBOARD gives copyText, plus copyHtml when it is not empty.
        std::string text = primary ? o_.primary : o_.copyText, html = primary ? "" : o_.copyHtml;
        Atom utf8 = atom("UTF8_STRING"), htmlAtom = atom("text/html");
        if (req.target == atom("TARGETS")) {
            std::vector<Atom> targets = {atom("TARGETS"), utf8, XA_STRING};
            if (!html.empty()) targets.push_back(htmlAtom);
            XChangeProperty(dpy_, req.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets.data()), static_cast<int>(targets.size()));
        } else if (req.target == utf8 || req.target == XA_STRING || (req.target == htmlAtom && !html.empty())) {
            const std::string& data = req.target == htmlAtom ? html : text;
            XChangeProperty(dpy_, req.requestor, reply.property, req.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        } else {
            // A None property in the reply tells the requestor the target is refused.
            reply.property = None;
        }
        XSendEvent(dpy_, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(dpy_);
    }

    // Drains pending events, then waits up to 20 ms on the connection, so stop_ is seen within
    // about 20 ms.
    void loop() {
        while (!stop_) {
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == SelectionRequest) {
                    answer(ev.xselectionrequest);
                } else if (ev.type == KeyPress && XLookupKeysym(&ev.xkey, 0) == XK_c && (ev.xkey.state & ControlMask)) {
                    seenCopies_++;
                    // Every Ctrl+C is counted in seenCopies. With answersCopy false, CLIPBOARD is
                    // never taken, so a capture waiting for a copy gets nothing.
                    if (!o_.answersCopy) continue;
                    // Ownership is claimed with the key event's time.
                    XSetSelectionOwner(dpy_, atom("CLIPBOARD"), win_, ev.xkey.time);
                    XFlush(dpy_);
                    copies_++;
                }
            }
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    Options o_;
    Display* dpy_;
    Window root_, win_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> copies_{0};
    std::atomic<int> seenCopies_{0};
};

// Runs through the shell. A failing exit status fails the test, but an assertion in this helper
// returns only from the helper.
void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

class CaptureX11 : public testing::Test {
protected:
    void SetUp() override {
        app();
        // Each test process gets its own home, and PAVU_HOME points there before installCapture.
        // That is why settings.json is read from home_ below.
        home_ = fs::temp_directory_path() / ("pavu-capture-" + std::to_string(getpid()));
        fs::create_directories(home_);
        setenv("PAVU_HOME", home_.c_str(), 1);
        services_.shell = &shell_;
        installCapture(services_);
    }
    void TearDown() override { fs::remove_all(home_); }

    // Methods are invoked under the "Studio." prefix. A failure is recorded, but the result is
    // still returned.
    Json call(const std::string& method, const Json& args = Json::array()) {
        CallContext ctx;
        auto out = services_.methods.invoke("Studio." + method, args, ctx);
        EXPECT_TRUE(out.ok) << method << ": " << out.error;
        return out.result;
    }

    // Presses the shortcut and waits for the delivery it produces.
    Json pressAndTake(const std::string& keys) {
        // The show count is taken before pressing, so only a new show ends the wait.
        int before = shell_.shows;
        xdotool("key " + keys);
        EXPECT_TRUE(pumpUntil([&] { return shell_.shows > before; })) << "no capture after " << keys;
        return call("Take");
    }

    fs::path home_;
    TestShell shell_;
    // services_ holds a pointer to shell_; being declared later, it is destroyed first.
    Services services_;
};

}  // namespace

TEST_F(CaptureX11, ShortcutBringsThePrimarySelectionWithAnyLockKeyState) {
    Json st = call("SetShortcut", {"Alt+CmdOrCtrl+P"});
    EXPECT_EQ(st["shortcut"], "Alt+CmdOrCtrl+P");
    EXPECT_EQ(st["shortcutError"], "");
    EXPECT_EQ(st["trusted"], true);
    std::ifstream saved(home_ / "settings.json");
    std::string file((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_NE(file.find("\"shortcut\": \"Alt+CmdOrCtrl+P\""), std::string::npos) << file;

    // The pid is the parent's, not this process's, so the window is not treated as the program's
    // own.
    SourceApp editor({"xterm", "XTerm", "vim notes.txt", static_cast<long>(getppid()), "  选中的文字\nsecond line"});
    // An empty entry presses with no lock key. The others toggle the lock on, press the shortcut,
    // then toggle it back off.
    for (const char* lock : {"", "Caps_Lock", "Num_Lock"}) {
        if (*lock) xdotool(std::string("key ") + lock);
        Json d = pressAndTake("ctrl+alt+p");
        if (*lock) xdotool(std::string("key ") + lock);
        EXPECT_EQ(d["notice"], "") << lock;
        EXPECT_EQ(d["capture"]["text"], "  选中的文字\nsecond line") << lock;
        EXPECT_EQ(d["capture"]["html"], "") << lock;
        EXPECT_EQ(d["capture"]["source"]["app"], "XTerm") << lock;
        EXPECT_EQ(d["capture"]["source"]["bundleId"], "XTerm") << lock;
        EXPECT_EQ(d["capture"]["source"]["title"], "vim notes.txt") << lock;
    }
    EXPECT_EQ(editor.copies(), 0);  // the selection was read without a copy keystroke
    std::lock_guard lock(shell_.mu);
    // Each of the three presses produced one numbered capture event.
    EXPECT_EQ(shell_.events, (std::vector<std::string>{"captured 1", "captured 2", "captured 3"}));
}

TEST_F(CaptureX11, CopyRouteBrowserGivesClipboardTextAndHtmlThenRestoresTheClipboard) {
    call("SetShortcut", {"Ctrl+Shift+Y"});
    setClipboardWithXclip("用户原来的剪贴板");

    SourceApp browser({"Navigator", "firefox", "新闻 — Mozilla Firefox", static_cast<long>(getppid()), "primary text",
                       "copied text", "<b>copied</b> text", false});
    auto start = std::chrono::steady_clock::now();
    Json d = pressAndTake("ctrl+shift+y");
    auto took = std::chrono::steady_clock::now() - start;
    // The capture sent one Ctrl+C and read the copy from CLIPBOARD.
    EXPECT_EQ(browser.copies(), 1);
    EXPECT_EQ(d["notice"], "");
    EXPECT_EQ(d["capture"]["text"], "copied text");
    EXPECT_EQ(d["capture"]["html"], "<b>copied</b> text");
    EXPECT_EQ(d["capture"]["source"]["bundleId"], "org.mozilla.firefox");
    EXPECT_EQ(d["capture"]["source"]["title"], "新闻 — Mozilla Firefox");
    // The clipboard owned by xclip before the capture holds its text again afterwards.
    EXPECT_EQ(runPumping("xclip", {"-o", "-selection", "clipboard"}), "用户原来的剪贴板");
    std::cout << "copy-route capture took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
}

TEST_F(CaptureX11, CopyThatNeverLandsFallsBackToThePrimarySelectionInTime) {
    call("SetShortcut", {"Ctrl+Shift+U"});
    setClipboardWithXclip("kept");
    SourceApp browser({"chromium", "Chromium", "Docs", static_cast<long>(getppid()), "selected in the browser", "", "",
                       true, false});
    auto start = std::chrono::steady_clock::now();
    Json d = pressAndTake("ctrl+shift+u");
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(browser.seenCopies(), 1);
    EXPECT_EQ(d["capture"]["text"], "selected in the browser");
    EXPECT_EQ(d["capture"]["html"], "");
    EXPECT_EQ(d["capture"]["source"]["bundleId"], "org.chromium.Chromium");
    // The capture waits at least 450 ms for the copy before reading PRIMARY instead.
    EXPECT_GE(took.count(), 450);
    EXPECT_LT(took.count(), 3000);  // well short of any second wait, with room for a busy machine
    EXPECT_EQ(runPumping("xclip", {"-o", "-selection", "clipboard"}), "kept");
    std::cout << "capture with an unanswered copy took " << took.count() << " ms\n";
    // Taking the clipboard here makes xclip's background child exit.
    app().clipboard()->setText("done");  // xclip ends once it loses the clipboard
}

TEST_F(CaptureX11, HoldingTheShortcutCapturesOnce) {
    services_.registerShortcut("Alt+CmdOrCtrl+P");
    SourceApp editor({"xterm", "XTerm", "shell", static_cast<long>(getppid()), "held"});
    // Ctrl+Alt+P is held down for 1.2 s, then P is released, then the modifiers. Holding the keys
    // must still give one capture.
    xdotool("keydown ctrl+alt+p sleep 1.2 keyup p sleep 0.1 keyup alt+ctrl");
    pumpUntil([&] { return shell_.shows >= 1; });
    // A predicate that is never true simply pumps events for 700 ms.
    pumpUntil([] { return false; }, 700ms);  // room for any repeated capture to arrive
    EXPECT_EQ(shell_.shows, 1);
    EXPECT_EQ(call("Take")["seq"], 1);
}

TEST_F(CaptureX11, OwnWindowGivesAnEmptyCaptureWithoutNotice) {
    services_.registerShortcut("Alt+CmdOrCtrl+P");
    // The window claims this process's own pid, so its PRIMARY text is not captured.
    SourceApp own({"pavu", "Pavu", "Pavu", static_cast<long>(getpid()), "text in the studio"});
    Json d = pressAndTake("ctrl+alt+p");
    EXPECT_EQ(d["notice"], "");
    EXPECT_EQ(d["capture"]["text"], "");
    EXPECT_EQ(d["capture"]["source"]["app"], "Pavu");
}

TEST_F(CaptureX11, GrabHeldByAnotherClientIsAnError) {
    services_.registerShortcut("Alt+CmdOrCtrl+P");
    Display* other = XOpenDisplay(nullptr);
    KeyCode f7 = XKeysymToKeycode(other, XK_F7);
    // Another client holds a passive grab on Ctrl+Shift+F7 at the root window. X lets only one
    // client hold a given key grab, so the service's grab is refused.
    XGrabKey(other, f7, ControlMask | ShiftMask, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    CallContext ctx;
    auto out = services_.methods.invoke("Studio.SetShortcut", Json::array({"Ctrl+Shift+F7"}), ctx);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "快捷键 Ctrl+Shift+F7 已被其他程序占用或被系统拒绝");
    Json st = call("Status");
    // The failed change keeps the previous shortcut and records the error in the status.
    EXPECT_EQ(st["shortcut"], "Alt+CmdOrCtrl+P");
    EXPECT_EQ(st["shortcutError"], out.error);
    // Closing the other client's connection frees its grab.
    XCloseDisplay(other);

    // The old shortcut still works, and the key is free again now.
    SourceApp editor({"gedit", "Gedit", "draft", static_cast<long>(getppid()), "still works"});
    EXPECT_EQ(pressAndTake("ctrl+alt+p")["capture"]["text"], "still works");
    // The same key now registers, and pressing it captures the same window.
    EXPECT_EQ(call("SetShortcut", {"Ctrl+Shift+F7"})["shortcutError"], "");
    EXPECT_EQ(pressAndTake("ctrl+shift+F7")["capture"]["text"], "still works");
}
