/*
 * Tests CaptureService through fakes. RecordingShell records shows, events and tray accelerators,
 * and runs main-thread work inline. FakeHotkeys keeps registrations in a HotkeyLog and refuses one
 * chosen key. FakePermission answers grant checks by how many came before. Fixture wires these
 * into CaptureDeps with a NoCaptureSystem and a save callback that can be made to fail. The tests
 * then check registration, pausing, saving, delivery numbering and access grants by inspecting
 * what reached each fake. Shows can arrive after the call that caused them, so tests poll with
 * waitForShows instead of asserting at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/capture_service.h"
#include "capture/grab/none.h"
#include "service/error.h"

using namespace pavu;
using namespace std::chrono_literals;

namespace {

class RecordingShell : public Shell {
public:
    void showStudio() override { shows++; }
    void hideStudio() override {}
    void emitEvent(const std::string& name, const Json& payload) override {
        std::lock_guard lock(mu);
        events.push_back(name + " " + payload.dump());
    }
    void updateTrayShortcut(const std::string& accelerator) override {
        std::lock_guard lock(mu);
        tray.push_back(accelerator);
    }
    void updateTrayUpdateStatus(const std::string&, const std::string&) override {}
    void relaunch() override {}
    // Runs the work at once on the calling thread, so no main loop is needed in these tests.
    void runOnMain(const std::function<void()>& fn) override { fn(); }

    // mu guards events and tray. shows is atomic because waitForShows reads it while a capture may
    // still be reporting.
    std::mutex mu;
    std::atomic<int> shows{0};
    std::vector<std::string> events, tray;
};

// Shared between the test and FakeHotkeys: the fake writes into it, and the test reads it and sets
// refuseKey at any point.
struct HotkeyLog {
    std::vector<std::pair<Hotkey, std::function<void()>>> held;
    std::string refuseKey;  // the system refuses this key
    // Counts every add call, refused ones included, because the count is taken before the refusal
    // throws.
    int adds = 0;
};

class FakeHotkeys : public GlobalHotkeys {
public:
    explicit FakeHotkeys(HotkeyLog* log) : log_(log) {}
    void add(const Hotkey& key, std::function<void()> onPress) override {
        log_->adds++;
        if (key.key == log_->refuseKey) throw Error("refused by the system");
        log_->held.emplace_back(key, std::move(onPress));
    }
    void remove(const Hotkey& key) override {
        // Drops every held entry equal to key. Removing a key that is not held changes nothing.
        std::erase_if(log_->held, [&](const auto& h) { return h.first == key; });
    }

private:
    HotkeyLog* log_;
};

class FakePermission : public AccessPermission {
public:
    // For example, 3 makes the first two granted() calls false and every later one true.
    std::atomic<int> grantedAfterChecks{0};  // granted() is true from this check on; <0: never
    bool requestThrows = false;
    bool requestAnswer = false;
    int checks = 0, openings = 0;
    bool granted() override {
        // Every call counts, whatever the answer, so the threshold is reached after exactly that
        // many checks.
        int n = ++checks;
        return grantedAfterChecks >= 0 && n >= grantedAfterChecks;
    }
    bool request() override {
        if (requestThrows) throw Error("no such permission");
        return requestAnswer;
    }
    void openSettings() override { openings++; }
};

struct Fixture {
    Services services;
    RecordingShell shell;
    HotkeyLog hotkeys;
    // Points into the object that deps.permission hands to svc; it stays valid while svc lives.
    FakePermission* permission = nullptr;
    std::vector<std::string> saved;
    bool saveFails = false;
    // Declared last, so it is destroyed first, before the shell, log and saved list its deps point
    // at.
    std::unique_ptr<CaptureService> svc;

    Fixture() {
        services.shell = &shell;
        CaptureDeps deps;
        deps.makeSystem = [] { return std::make_unique<NoCaptureSystem>(); };
        deps.hotkeys = std::make_unique<FakeHotkeys>(&hotkeys);
        auto perm = std::make_unique<FakePermission>();
        permission = perm.get();
        deps.permission = std::move(perm);
        // Throws before recording, so saved lists only the saves that succeeded.
        deps.saveShortcut = [this](const std::string& a) {
            if (saveFails) throw Error("设置写入失败");
            saved.push_back(a);
        };
        svc = std::make_unique<CaptureService>(services, std::move(deps));
    }

    void waitForShows(int n) {
        // Polls at most 500 times at 5 ms, about 2.5 s, then asserts the exact count, so an extra
        // show fails too.
        for (int i = 0; i < 500 && shell.shows < n; i++) std::this_thread::sleep_for(5ms);
        ASSERT_EQ(shell.shows, n);
    }
};

// Gives what() of a thrown std::exception, or an empty string when fn returns normally.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Shortcut, SameKeysWrittenDifferentlyAreTheSameShortcut) {
    Fixture f;
    f.svc->registerShortcut("CmdOrCtrl+Alt+P");
    f.hotkeys.refuseKey = "K";
    // Both calls so far reached add, so adds is now 2 even though only P is held.
    EXPECT_EQ(errorOf([&] { f.svc->registerShortcut("Ctrl+K"); }), "refused by the system");

    // Back to the default, written the other way round: no new registration, a success.
    Json st = f.svc->setShortcut("Alt+CmdOrCtrl+P");
    // The modifiers are the same set in another order, so no add happens. The status and the saved
    // value still take the new spelling.
    EXPECT_EQ(st, (Json{{"shortcut", "Alt+CmdOrCtrl+P"}, {"shortcutError", ""}, {"trusted", true}}));
    EXPECT_EQ(f.saved, std::vector<std::string>{"Alt+CmdOrCtrl+P"});
    EXPECT_EQ(f.hotkeys.adds, 2);
    EXPECT_EQ(f.shell.tray, (std::vector<std::string>{"CmdOrCtrl+Alt+P", "Alt+CmdOrCtrl+P"}));
    ASSERT_EQ(f.hotkeys.held.size(), 1u);
    // Modifiers are bit flags, so both spellings produce the same Hotkey.
    EXPECT_EQ(f.hotkeys.held[0].first, (Hotkey{kModAlt | kModCtrl, "P"}));
    // Surrounding spaces are trimmed; the lowercase spelling is kept as given.
    EXPECT_NO_THROW(f.svc->setShortcut(" ctrl+alt+p "));
    EXPECT_EQ(f.svc->status()["shortcut"], "ctrl+alt+p");

    // The held shortcut is found under its new spelling: a change releases it.
    f.svc->setShortcut("Ctrl+Shift+F5");
    ASSERT_EQ(f.hotkeys.held.size(), 1u);
    EXPECT_EQ(f.hotkeys.held[0].first, (Hotkey{kModCtrl | kModShift, "F5"}));
    // Calling the stored callback stands in for a key press.
    f.hotkeys.held[0].second();
    f.waitForShows(1);
}

// The check sits in the registration, which the start-up, SaveSettings and SetShortcut all go
// through: a hand-edited settings file cannot bring such a combination back.
TEST(Shortcut, EditingAndSystemCombinationsAreRefused) {
    Fixture f;
    EXPECT_EQ(errorOf([&] { f.svc->registerShortcut("ctrl+c"); }), "Ctrl+C 用于复制，不能设为全局划词快捷键");
    // The refusal comes before any registration: nothing becomes current and add is never called.
    EXPECT_EQ(f.svc->status()["shortcut"], "");
    EXPECT_EQ(f.hotkeys.adds, 0);

    f.svc->setShortcut("Alt+CmdOrCtrl+P");
    for (const char* text : {"CmdOrCtrl+V", "Alt+Tab", "Ctrl+Alt+Delete", "Win+E"}) {
        std::string err = errorOf([&] { f.svc->setShortcut(text); });
        EXPECT_NE(err.find("不能设为全局划词快捷键"), std::string::npos) << text;
        // Each refused text also becomes the reported shortcutError, while the previous shortcut
        // stays current.
        EXPECT_EQ(f.svc->status()["shortcutError"], err);
    }
    EXPECT_EQ(f.saved, std::vector<std::string>{"Alt+CmdOrCtrl+P"});
    // Refused combinations never reach add or the save callback.
    EXPECT_EQ(f.hotkeys.adds, 1);
    EXPECT_EQ(f.svc->status()["shortcut"], "Alt+CmdOrCtrl+P");
}

// While the page records, the system must not swallow the current shortcut's keys.
TEST(Shortcut, PausedWhileRecordingAndTakenAgain) {
    Fixture f;
    f.svc->setShortcut("Alt+CmdOrCtrl+P");
    // Pausing twice releases once and keeps the shortcut as current.
    f.svc->pauseShortcut(true);
    f.svc->pauseShortcut(true);
    EXPECT_TRUE(f.hotkeys.held.empty());
    EXPECT_EQ(f.svc->status()["shortcut"], "Alt+CmdOrCtrl+P");
    f.svc->pauseShortcut(false);
    f.svc->pauseShortcut(false);
    ASSERT_EQ(f.hotkeys.held.size(), 1u);
    EXPECT_EQ(f.hotkeys.held[0].first, (Hotkey{kModAlt | kModCtrl, "P"}));
    // Resuming twice adds once more: the first add was the setShortcut, the second the resume.
    EXPECT_EQ(f.hotkeys.adds, 2);
    f.hotkeys.held[0].second();
    f.waitForShows(1);

    // A shortcut recorded during the pause is registered and ends it; the old one stays released.
    f.svc->pauseShortcut(true);
    f.svc->setShortcut("Ctrl+Shift+K");
    f.svc->pauseShortcut(false);
    ASSERT_EQ(f.hotkeys.held.size(), 1u);
    EXPECT_EQ(f.hotkeys.held[0].first, (Hotkey{kModCtrl | kModShift, "K"}));

    // Keys another program took during the pause: the failure is reported.
    f.svc->pauseShortcut(true);
    f.hotkeys.refuseKey = "K";
    // The resume does not throw; the refusal is stored in the status instead.
    f.svc->pauseShortcut(false);
    EXPECT_TRUE(f.hotkeys.held.empty());
    EXPECT_EQ(f.svc->status()["shortcutError"], "refused by the system");
}

TEST(Shortcut, FailureThenSuccessClearsTheErrorAndReleasesTheOldShortcut) {
    Fixture f;
    f.hotkeys.refuseKey = "K";
    f.svc->registerShortcut("Alt+CmdOrCtrl+P");
    EXPECT_EQ(errorOf([&] { f.svc->registerShortcut("Ctrl+K"); }), "refused by the system");
    // An unknown key name is rejected with its own message, which replaces the earlier error.
    EXPECT_EQ(errorOf([&] { f.svc->registerShortcut("Ctrl+Bogus"); }), "无法识别的按键「Bogus」");
    EXPECT_EQ(f.svc->status()["shortcutError"], "无法识别的按键「Bogus」");

    Json st = f.svc->setShortcut("  Shift+Alt+F5 ");
    EXPECT_EQ(st, (Json{{"shortcut", "Shift+Alt+F5"}, {"shortcutError", ""}, {"trusted", true}}));
    EXPECT_EQ(f.saved, std::vector<std::string>{"Shift+Alt+F5"});
    ASSERT_EQ(f.hotkeys.held.size(), 1u);
    EXPECT_EQ(f.hotkeys.held[0].first, (Hotkey{kModAlt | kModShift, "F5"}));
    EXPECT_EQ(f.shell.tray.back(), "Shift+Alt+F5");
}

TEST(Shortcut, SetShortcutPaths) {
    Fixture f;
    // Whitespace-only input is rejected before any registration or save.
    EXPECT_EQ(errorOf([&] { f.svc->setShortcut(" \t "); }), "快捷键不能为空");
    EXPECT_EQ(f.hotkeys.adds, 0);
    EXPECT_TRUE(f.saved.empty());

    f.svc->setShortcut("Alt+CmdOrCtrl+P");
    f.svc->setShortcut("Alt+CmdOrCtrl+P");  // the current one: saved again, not registered again
    EXPECT_EQ(f.hotkeys.adds, 1);
    EXPECT_EQ(f.saved.size(), 2u);

    // A failed save keeps the new shortcut for this run and reports the save's error.
    f.saveFails = true;
    EXPECT_EQ(errorOf([&] { f.svc->setShortcut("Ctrl+Shift+Y"); }), "设置写入失败");
    EXPECT_EQ(f.svc->status()["shortcut"], "Ctrl+Shift+Y");
    // Registration succeeded, so no shortcutError is set; the save failure is only thrown to the
    // caller.
    EXPECT_EQ(f.svc->status()["shortcutError"], "");
}

TEST(Delivery, TwoCapturesBeforeTakeLeaveOnlyTheSecond) {
    Fixture f;
    f.svc->captureSelection();
    f.waitForShows(1);
    f.svc->captureSelection();
    f.waitForShows(2);
    // Each capture emits an event carrying its number, even before anything is taken.
    EXPECT_EQ(f.shell.events, (std::vector<std::string>{"captured 1", "captured 2"}));
    Json d = f.svc->take();
    EXPECT_EQ(d["seq"], 2);
    // NoCaptureSystem gives an empty capture marked with this notice.
    EXPECT_EQ(d["notice"], "no-access");
    EXPECT_EQ(d["capture"],
              (Json{{"text", ""}, {"html", ""}, {"source", {{"app", ""}, {"bundleId", ""}, {"title", ""}, {"url", ""}}}}));
    // Take hands over the delivery once; a second take finds nothing.
    EXPECT_TRUE(f.svc->take().is_null());
}

TEST(Delivery, NumbersKeepGrowingAcrossTakes) {
    Fixture f;
    f.svc->deliver({.text = "一"}, "");
    EXPECT_EQ(f.svc->take()["capture"]["text"], "一");
    f.svc->deliver({.text = ""}, "empty");
    Json d = f.svc->take();
    // Taking does not reset the counter: the second delivery is still number 2.
    EXPECT_EQ(d["seq"], 2);
    EXPECT_EQ(d["notice"], "empty");
}

TEST(GrantAccess, RequestErrorGrantedAndWaiting) {
    {
        Fixture f;
        f.permission->requestThrows = true;
        // An exception from the permission request passes out of grantAccess unchanged.
        EXPECT_EQ(errorOf([&] { f.svc->grantAccess(CallContext()); }), "no such permission");
    }
    {
        Fixture f;
        f.permission->requestAnswer = true;
        EXPECT_TRUE(f.svc->grantAccess(CallContext()));
        // The request granted access at once, so the settings were never opened.
        EXPECT_EQ(f.permission->openings, 0);
    }
    {
        Fixture f;
        // The first two checks fail, so the request's false answer leads to opening the settings
        // and waiting until the third check.
        f.permission->grantedAfterChecks = 3;
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(f.svc->grantAccess(CallContext()));
        EXPECT_EQ(f.permission->openings, 1);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);  // two waits of 250 ms
    }
    {
        Fixture f;
        // The check never grants, so only the stop request, about 300 ms later, ends the wait, and
        // the result is false.
        f.permission->grantedAfterChecks = -1;
        std::stop_source stop;
        std::thread ender([&] {
            std::this_thread::sleep_for(300ms);
            stop.request_stop();
        });
        EXPECT_FALSE(f.svc->grantAccess(CallContext(stop.get_token())));
        ender.join();
    }
}
