// The update cycle and state, driven with a fake updater and a recording shell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "update/cycle.h"

using namespace pavu;
using namespace pavu::update;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Messages the cycle throws, for installing while updating is disabled, installing during another
// install, and installing when the check finds no release.
const char* kDisabled = "当前构建未启用在线更新，请前往官网下载最新版";
const char* kBusy = "正在下载更新，请稍候";
const char* kLatest = "当前已经是最新版本";

// Updater driven by the test. check counts each call, then throws UpdaterDisabled when off or an
// Error carrying checkError when set; otherwise it returns next, where empty means no release.
// install counts each call, then runs onInstall or reports a single full progress step.
class FakeUpdater : public Updater {
public:
    bool enabled() override { return on; }
    std::optional<Release> check(const CallContext&) override {
        // The lock guards next and checkError, which a test may change while a loop thread is
        // checking.
        std::lock_guard l(mu);
        checks++;
        if (!on) throw UpdaterDisabled();
        if (!checkError.empty()) throw Error(checkError);
        return next;
    }
    void install(const Release& r, const CallContext& ctx, const Progress& progress) override {
        installs++;
        if (onInstall) return onInstall(r, ctx, progress);
        progress(1000, 1000);
    }
    std::atomic<bool> on{true};
    std::mutex mu;
    std::optional<Release> next;
    std::string checkError;
    std::atomic<int> checks{0}, installs{0};
    std::function<void(const Release&, const CallContext&, const Progress&)> onInstall;
};

// Shell that timestamps every emitted event under a mutex. Tests on other threads can then read
// events safely and measure gaps between progress reports.
class FakeShell : public Shell {
public:
    struct Event {
        std::string name;
        Json payload;
        Clock::time_point at;
    };
    void showStudio() override {}
    void hideStudio() override {}
    void emitEvent(const std::string& name, const Json& payload) override {
        std::lock_guard l(mu);
        events.push_back({name, payload, Clock::now()});
    }
    void updateTrayShortcut(const std::string&) override {}
    void updateTrayUpdateStatus(const std::string& phase, const std::string& version) override {
        std::lock_guard l(mu);
        tray.emplace_back(phase, version);
    }
    void relaunch() override {}
    void runOnMain(const std::function<void()>& fn) override { fn(); }

    // Copies the matching events while holding the lock, so callers can iterate them while the
    // cycle keeps emitting.
    std::vector<Event> named(const std::string& name) {
        std::lock_guard l(mu);
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }
    std::mutex mu;
    std::vector<Event> events;
    std::vector<std::pair<std::string, std::string>> tray;
};

// Notes are derived from the version, so snapshots can be checked for the matching text.
Release release(const std::string& v, const std::string& date = "2026-04-02") {
    Release r;
    r.version = v;
    r.notes = "what is new in " + v;
    r.date = date;
    return r;
}

class Cycle : public ::testing::Test {
protected:
    Cycle() {
        // Automatic checking and downloading start on; individual tests turn them off.
        settings.autoCheckUpdate = true;
        settings.autoDownloadUpdate = true;
    }
    UpdateCycle& cycle() {
        // The cycle is built lazily, so a test can set timings and settings first. Resetting
        // cycle_ makes the next call build a fresh cycle with empty state.
        if (!cycle_) {
            CycleDeps d;
            d.updater = &updater;
            d.shell = [this] { return &shell; };
            d.wake = &wake;
            // Settings are read and written under settingsMu because a loop thread reads them
            // while a test changes autoCheckUpdate.
            d.loadSettings = [this] {
                std::lock_guard l(settingsMu);
                return settings;
            };
            d.saveSettings = [this](const Settings& s) {
                std::lock_guard l(settingsMu);
                settings = s;
            };
            d.applyProxy = [this](const std::string& p) { proxies.push_back(p); };
            d.currentVersion = "0.5.1";
            d.timings = timings;
            cycle_ = std::make_unique<UpdateCycle>(d);
        }
        return *cycle_;
    }
    Json state() { return cycle().status(); }
    // Runs fn and returns the thrown message, or "" if nothing was thrown.
    std::string failure(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    template <class Pred>
    bool eventually(Pred p, std::chrono::milliseconds limit = 3s) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (p()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return p();
    }

    FakeUpdater updater;
    FakeShell shell;
    WakeSignal wake;
    std::mutex settingsMu;
    Settings settings;
    std::vector<std::string> proxies;
    CycleTimings timings;
    std::unique_ptr<UpdateCycle> cycle_;
};

TEST_F(Cycle, DisabledUpdatingOffersNothing) {
    // With updating off, status and checkUpdate answer enabled false without calling the updater,
    // and install throws the disabled message. Both loop entry points return at once, leaving the
    // tray and events untouched.
    updater.on = false;
    EXPECT_EQ(state(), Json::parse(R"({"enabled":false,"phase":"idle","currentVersion":"0.5.1"})"));
    EXPECT_EQ(cycle().checkUpdate(CallContext()),
              Json::parse(R"({"enabled":false,"available":false,"currentVersion":"0.5.1"})"));
    EXPECT_EQ(failure([&] { cycle().installUpdate(CallContext()); }), kDisabled);
    std::stop_source stop;
    cycle().runLoop(stop.get_token());  // returns at once
    cycle().runBackgroundCycle(stop.get_token());
    EXPECT_EQ(updater.checks, 0);
    EXPECT_TRUE(shell.tray.empty()) << "the tray keeps its plain label";
    EXPECT_TRUE(shell.events.empty());
}

TEST_F(Cycle, BackgroundCycleFollowsTheSettings) {
    struct Case {
        const char* name;
        bool autoCheck, autoDownload;
        std::string skipped;
        int checks, installs;
        std::string phase;  // of the snapshot afterwards; "" when nothing was published
    } cases[] = {
        {"all on", true, true, "", 1, 1, "ready"},
        {"no automatic check", false, true, "", 0, 0, ""},
        {"no automatic download", true, false, "", 1, 0, "available"},
        {"skipped version", true, true, " 1.2.0 ", 1, 0, ""},
    };
    // With autoCheck off, nothing is checked. With autoDownload off, the release is published as
    // available but not installed. A skipped version, even with padding, is checked but neither
    // installed nor published.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh cycle and cleared recorders, so counts and snapshots
        // belong to that case alone.
        cycle_.reset();
        shell.events.clear();
        shell.tray.clear();
        updater.checks = 0;
        updater.installs = 0;
        updater.next = release("1.2.0");
        settings.autoCheckUpdate = c.autoCheck;
        settings.autoDownloadUpdate = c.autoDownload;
        settings.skippedVersion = c.skipped;
        std::stop_source stop;
        cycle().runBackgroundCycle(stop.get_token());
        EXPECT_EQ(updater.checks, c.checks);
        EXPECT_EQ(updater.installs, c.installs);
        auto states = shell.named("update-state");
        if (c.phase.empty()) {
            EXPECT_TRUE(states.empty());
            continue;
        }
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back().payload["phase"], c.phase);
        EXPECT_EQ(states.back().payload["latestVersion"], "1.2.0");
        // The tray receives the same phase and version as the last published state.
        EXPECT_EQ(shell.tray.back(), std::make_pair(c.phase, std::string("1.2.0")));
    }
}

TEST_F(Cycle, BackgroundReadyStateAndLaterCycles) {
    updater.next = release("1.2.0");
    std::stop_source stop;
    cycle().runBackgroundCycle(stop.get_token());
    // After a background install, the snapshot shows ready at 100 percent, and autoDownloaded
    // marks that the background did the download.
    EXPECT_EQ(state(), Json::parse(R"({"enabled":true,"phase":"ready","currentVersion":"0.5.1",
        "latestVersion":"1.2.0","notes":"what is new in 1.2.0","date":"2026-04-02","percent":100,
        "autoDownloaded":true})"));
    EXPECT_TRUE(cycle().updateReady());
    // The installed version is never offered again by the background.
    size_t published = shell.named("update-state").size();
    cycle().runBackgroundCycle(stop.get_token());
    // The second cycle finds the same version, so it publishes nothing and installs stays at one.
    EXPECT_EQ(shell.named("update-state").size(), published);
    EXPECT_EQ(updater.installs, 1);
    // A still newer release is offered and installed over it.
    updater.next = release("1.3.0");
    cycle().runBackgroundCycle(stop.get_token());
    EXPECT_EQ(updater.installs, 2);
    EXPECT_EQ(state()["latestVersion"], "1.3.0");
}

TEST_F(Cycle, SkippedVersionIsStillOfferedByAnExplicitCheck) {
    settings.skippedVersion = "1.2.0";
    // An empty date tests how an undated release appears.
    updater.next = release("1.2.0", "");
    // An explicit check ignores skippedVersion and offers the release, leaving the empty date out
    // of the result.
    Json r = cycle().checkUpdate(CallContext());
    EXPECT_EQ(r, Json::parse(R"({"enabled":true,"available":true,"currentVersion":"0.5.1",
        "latestVersion":"1.2.0","notes":"what is new in 1.2.0"})"));
    EXPECT_EQ(state()["phase"], "available");
    EXPECT_FALSE(state().contains("date")) << "a release without a date has none in the snapshot";

    // skipVersion saves the trimmed version and resets the snapshot to idle.
    cycle().skipVersion("  1.2.0 ");
    EXPECT_EQ(settings.skippedVersion, "1.2.0");
    EXPECT_EQ(state(), Json::parse(R"({"enabled":true,"phase":"idle","currentVersion":"0.5.1"})"));
    // The cached release can still be installed.
    cycle().installUpdate(CallContext());
    // The install reuses the cached release, so no second check happens. autoDownloaded stays
    // absent because the user started the install.
    EXPECT_EQ(updater.checks, 1);
    EXPECT_EQ(state()["phase"], "ready");
    EXPECT_FALSE(state().contains("autoDownloaded"));
}

TEST_F(Cycle, ExplicitCheckOutcomes) {
    updater.next.reset();
    // Finding no release publishes the latest phase.
    cycle().checkUpdate(CallContext());
    EXPECT_EQ(state(), Json::parse(R"({"enabled":true,"phase":"latest","currentVersion":"0.5.1"})"));

    updater.checkError = "update check failed: GET x: 500";
    EXPECT_EQ(failure([&] { cycle().checkUpdate(CallContext()); }), "update check failed: GET x: 500");
    EXPECT_EQ(state()["phase"], "latest") << "a failed explicit check publishes nothing";

    // With an update installed and waiting, finding nothing leaves ready in place.
    updater.checkError.clear();
    updater.next = release("1.2.0");
    cycle().installUpdate(CallContext());
    updater.next.reset();
    cycle().checkUpdate(CallContext());
    EXPECT_EQ(state()["phase"], "ready");
    EXPECT_THAT(proxies, ::testing::SizeIs(updater.checks.load())) << "the proxy is applied before every check";
}

TEST_F(Cycle, UserInstallFailuresAreShown) {
    updater.checkError = "update check failed: offline";
    // A user install that fails at the check throws the check error. It also publishes an error
    // snapshot and a progress event with zero counts and the same error.
    EXPECT_EQ(failure([&] { cycle().installUpdate(CallContext()); }), "update check failed: offline");
    EXPECT_EQ(state(), Json::parse(R"({"enabled":true,"phase":"error","currentVersion":"0.5.1",
        "error":"update check failed: offline"})"));
    EXPECT_EQ(shell.named("update-progress").back().payload,
              Json::parse(R"({"phase":"error","percent":0,"downloaded":0,"total":0,
                  "error":"update check failed: offline"})"));

    updater.checkError.clear();
    updater.next.reset();
    // An install whose check finds nothing throws the latest message.
    EXPECT_EQ(failure([&] { cycle().installUpdate(CallContext()); }), kLatest);

    updater.next = release("1.2.0");
    updater.onInstall = [](const Release&, const CallContext&, const Progress&) {
        throw Error("update install failed: the update is not signed with the app's key");
    };
    // A failed install keeps the release version in the error snapshot, and updateReady stays
    // false.
    EXPECT_THAT(failure([&] { cycle().installUpdate(CallContext()); }), ::testing::HasSubstr("not signed"));
    EXPECT_EQ(state()["phase"], "error");
    EXPECT_EQ(state()["latestVersion"], "1.2.0");
    EXPECT_FALSE(cycle().updateReady());

    // The same failure in the background falls back to "available".
    std::stop_source stop;
    // onInstall still throws here. The background cycle therefore publishes available, with the
    // version shown on the tray, instead of an error.
    cycle().runBackgroundCycle(stop.get_token());
    EXPECT_EQ(state()["phase"], "available");
    EXPECT_EQ(shell.tray.back(), std::make_pair(std::string("available"), std::string("1.2.0")));
}

TEST_F(Cycle, OneInstallAtATimeAndNoSecondDownload) {
    updater.next = release("1.2.0");
    std::mutex m;
    std::condition_variable cv;
    bool started = false, release_ = false;
    // The install blocks until the test sets release_. This holds the cycle in its downloading
    // state while the test tries a second install and a check.
    updater.onInstall = [&](const Release&, const CallContext&, const Progress& progress) {
        std::unique_lock l(m);
        started = true;
        cv.notify_all();
        cv.wait(l, [&] { return release_; });
        progress(10, 10);
    };
    std::thread first([&] { cycle().installUpdate(CallContext()); });
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return started; });
    }
    // A second install while one is running is refused at once rather than queued.
    EXPECT_EQ(failure([&] { cycle().installUpdate(CallContext()); }), kBusy);
    // A check during the install answers from the snapshot without checking again.
    int checks = updater.checks;
    EXPECT_EQ(cycle().checkUpdate(CallContext())["latestVersion"], "1.2.0");
    EXPECT_EQ(updater.checks, checks);
    {
        std::lock_guard l(m);
        release_ = true;
    }
    cv.notify_all();
    first.join();
    EXPECT_EQ(state()["phase"], "ready");

    size_t progressEvents = shell.named("update-progress").size();
    // Installing again once ready does not download again: installs stays at one, ready at 100
    // percent remains, and no progress events are added.
    cycle().installUpdate(CallContext());
    EXPECT_EQ(updater.installs, 1) << "install after install re-publishes ready";
    EXPECT_EQ(state()["phase"], "ready");
    EXPECT_EQ(state()["percent"], 100);
    EXPECT_EQ(shell.named("update-progress").size(), progressEvents);
}

TEST_F(Cycle, ProgressIsThrottled) {
    updater.next = release("1.2.0");
    // 1,000 chunks of 4096 bytes each, so percent reaches 100 only on the last chunk.
    const int64_t total = 1000 * 4096;
    auto chunks = [&](std::chrono::microseconds gap) {
        updater.onInstall = [gap, total](const Release&, const CallContext&, const Progress& progress) {
            for (int i = 1; i <= 1000; i++) {
                progress(i * 4096, total);
                if (gap.count()) std::this_thread::sleep_for(gap);
            }
        };
    };
    // Keeps only downloading events with a nonzero total, which leaves out phase-change events
    // that carry zero counts.
    auto downloading = [&] {
        std::vector<FakeShell::Event> out;
        for (auto& e : shell.named("update-progress"))
            if (e.payload["phase"] == "downloading" && e.payload["total"] != 0) out.push_back(e);
        return out;
    };

    chunks(0us);  // 1,000 chunks at once: the first report, the 100 % one, and one per 150 ms a busy machine took
    auto started = Clock::now();
    cycle().installUpdate(CallContext());
    auto took = Clock::now() - started;
    auto fast = downloading();
    ASSERT_GE(fast.size(), 2u);
    // The bound allows one extra report per 150 ms the run took; e.g. a 400 ms run allows at most
    // 2 + 2 = 4 reports.
    ASSERT_LE(fast.size(), 2u + static_cast<size_t>(took / 150ms));
    EXPECT_EQ(fast.front().payload["percent"], 0);
    EXPECT_EQ(fast.back().payload["percent"], 100);
    EXPECT_EQ(fast.back().payload["downloaded"], total);

    // Slower: reports at least 150 ms apart, the 100 % one whenever it comes.
    cycle_.reset();
    shell.events.clear();
    // With 1 ms between chunks, the download lasts at least a second, so several intermediate
    // reports appear. Every gap except the one before the final 100 percent report must be at
    // least about 150 ms.
    chunks(1ms);
    cycle().installUpdate(CallContext());
    auto slow = downloading();
    ASSERT_GE(slow.size(), 3u);
    for (size_t i = 1; i + 1 < slow.size(); i++)
        EXPECT_GE(slow[i].at - slow[i - 1].at, 148ms) << i;  // stamped when emitted, a little after the decision
    EXPECT_EQ(slow.back().payload["percent"], 100);
    // Percent strictly increases from one report to the next.
    for (size_t i = 1; i < slow.size(); i++) EXPECT_GT(slow[i].payload["percent"], slow[i - 1].payload["percent"]);
    auto last = shell.named("update-progress").back().payload;
    // The last progress event announces ready with zero counts.
    EXPECT_EQ(last, Json::parse(R"({"phase":"ready","percent":100,"downloaded":0,"total":0})"));
}

TEST_F(Cycle, LoopWakesUpWhenChecksAreTurnedOn) {
    // A short first delay lets the loop publish idle and update the tray quickly. With checks off,
    // it then waits without checking.
    timings.firstDelay = 20ms;
    settings.autoCheckUpdate = false;
    updater.next = release("1.2.0");
    std::stop_source stop;
    UpdateCycle& c = cycle();
    std::thread loop([&] { c.runLoop(stop.get_token()); });
    EXPECT_TRUE(eventually([&] { return state()["phase"] == "idle" && !shell.tray.empty(); }));
    // 200 ms is well past the first delay, confirming that no check runs while autoCheckUpdate is
    // off.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(updater.checks, 0);
    {
        std::lock_guard l(settingsMu);
        settings.autoCheckUpdate = true;
    }
    // The wake signal lets the loop act on the new setting without waiting out a period, leading
    // to one install.
    wake.send();
    EXPECT_TRUE(eventually([&] { return updater.installs == 1; }));

    // The stop signal ends the loop at once.
    auto start = Clock::now();
    stop.request_stop();
    loop.join();
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(Cycle, LoopChecksAgainEveryPeriod) {
    timings.firstDelay = 10ms;
    timings.period = 50ms;
    std::stop_source stop;
    UpdateCycle& c = cycle();
    std::thread loop([&] { c.runLoop(stop.get_token()); });
    // The first check follows the first delay; the next ones come from the period alone.
    EXPECT_TRUE(eventually([&] { return updater.checks >= 3; }));
    stop.request_stop();
    loop.join();
}

TEST_F(Cycle, SlowChecksAreCutAtTheTimeLimit) {
    // The check would sleep 5 s, but with a 200 ms limit the call throws a message naming the
    // limit in place of the updater's "cancelled", well within 2 s.
    timings.checkLimit = 200ms;
    struct SlowUpdater : FakeUpdater {
        std::optional<Release> check(const CallContext& ctx) override {
            ctx.sleepFor(5s);
            throw Error("cancelled");
        }
    } slow;
    // Built by hand because this test uses a different updater; the explicit check runs with only
    // these dependencies set.
    CycleDeps d;
    d.updater = &slow;
    d.shell = [this] { return &shell; };
    d.wake = &wake;
    d.loadSettings = [this] { return settings; };
    d.currentVersion = "0.5.1";
    d.timings = timings;
    UpdateCycle c(d);
    auto start = Clock::now();
    EXPECT_EQ(failure([&] { c.checkUpdate(CallContext()); }), "update check failed: no answer within 200ms");
    EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace
