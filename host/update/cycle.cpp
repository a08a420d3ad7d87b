/*
 * Keeps the app's update state and drives update checks and installs, both for the page and for a
 * background loop. Every state change goes through publish, which stores the snapshot under mu_
 * and then sends it to the shell as an event and a tray status. Downloads also send separate
 * progress events. cached_ holds the last release found, installed_ the version already installed,
 * busy_ marks a running install and checking_ a running background check. An install is refused
 * while busy_ is set, and a background pass returns at once while busy_ or checking_ is set. Each
 * check goes through limitedCheck, which ends it at checkLimit or when the caller's token stops.
 */
#include "cycle.h"

#include <condition_variable>

#include "fetch.h"
#include "log.h"
#include "service/trim.h"

namespace pavu::update {

namespace {

using Clock = std::chrono::steady_clock;

// Messages thrown by installCached: kDisabled when the updater is not enabled, kBusy while another
// install holds busy_, and kLatest when a fresh check finds no release.
const char* kDisabled = "当前构建未启用在线更新，请前往官网下载最新版";
const char* kBusy = "正在下载更新，请稍候";
const char* kLatest = "当前已经是最新版本";

// A context that ends with its parent or after a time limit.
class TimeLimit {
public:
    // source_ stops when the parent token stops (through link_) or when the timer thread sees the
    // limit pass. The timer thread waits on cv_ for done_, and that wait also ends early on a
    // stop.
    TimeLimit(const std::stop_token& parent, std::chrono::milliseconds limit)
        : link_(parent, [this] { source_.request_stop(); }), timer_([this, limit] {
              std::unique_lock lock(mu_);
              // wait_for returns the predicate's value, so false means the limit ran out or a stop
              // came. The stop check keeps a parent cancellation from counting as expiry: a parent
              // cancelled 3s into a 20s limit leaves expired() false.
              if (!cv_.wait_for(lock, source_.get_token(), limit, [this] { return done_; }) &&
                  !source_.stop_requested()) {
                  expired_ = true;
                  source_.request_stop();
              }
          }) {}
    // Setting done_ under the lock and notifying wakes the timer thread, so join returns at once
    // instead of waiting out the limit.
    ~TimeLimit() {
        {
            std::lock_guard lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        timer_.join();
    }
    CallContext context() const { return CallContext(source_.get_token()); }
    // True only when the timer itself stopped the call, which lets the caller reword the error.
    bool expired() const { return expired_; }

private:
    std::stop_source source_;
    std::stop_callback<std::function<void()>> link_;
    std::mutex mu_;
    std::condition_variable_any cv_;
    bool done_ = false;
    std::atomic<bool> expired_{false};
    std::thread timer_;
};

}  // namespace

Json Snapshot::toJson() const {
    // Optional fields are left out when empty or zero, so a snapshot with percent 0 gives JSON
    // with no percent key.
    Json j = {{"enabled", enabled}, {"phase", phase}, {"currentVersion", currentVersion}};
    if (!latestVersion.empty()) j["latestVersion"] = latestVersion;
    if (!notes.empty()) j["notes"] = notes;
    if (!date.empty()) j["date"] = date;
    if (percent) j["percent"] = percent;
    if (downloaded) j["downloaded"] = downloaded;
    if (total) j["total"] = total;
    if (!error.empty()) j["error"] = error;
    if (autoDownloaded) j["autoDownloaded"] = true;
    return j;
}

// Example: found " 1.4.0" with installed "1.4.0" gives {true, true}; a match with skipped alone
// gives {true, false}; an empty found never skips. Installed is tested first, so a version that is
// both installed and skipped reports the installed reason.
SkipDecision shouldSkipBackgroundUpdate(const std::string& found, const std::string& skipped,
                                        const std::string& installed) {
    std::string v = trimAscii(found);
    if (!v.empty() && v == trimAscii(installed)) return {true, true};
    if (!v.empty() && v == trimAscii(skipped)) return {true, false};
    return {};
}

// Fills an empty phase with "idle" and an empty currentVersion, stores a copy under mu_, and only
// then emits, so events and the tray are updated outside the lock. While the shell getter gives
// null, the state is only stored.
void UpdateCycle::publish(Snapshot s) {
    if (s.phase.empty()) s.phase = "idle";
    if (s.currentVersion.empty()) s.currentVersion = d_.currentVersion;
    {
        std::lock_guard lock(mu_);
        snapshot_ = s;
    }
    if (Shell* shell = d_.shell ? d_.shell() : nullptr) {
        shell->emitEvent("update-state", s.toJson());
        shell->updateTrayUpdateStatus(s.phase, s.latestVersion);
    }
}

// Sends a separate "update-progress" event and leaves the stored snapshot unchanged.
void UpdateCycle::emitProgress(const std::string& phase, int percent, int64_t downloaded, int64_t total,
                               const std::string& error) {
    Json j = {{"phase", phase}, {"percent", percent}, {"downloaded", downloaded}, {"total", total}};
    if (!error.empty()) j["error"] = error;
    if (Shell* shell = d_.shell ? d_.shell() : nullptr) shell->emitEvent("update-progress", j);
}

Snapshot UpdateCycle::withRelease(const std::string& phase, const Release& r) const {
    Snapshot s;
    s.enabled = true;
    s.phase = phase;
    s.currentVersion = d_.currentVersion;
    s.latestVersion = r.version;
    s.notes = r.notes;
    s.date = r.date;
    return s;
}

// Before the first publish the phase is empty; it is then reported as idle, with enabled read live
// from the updater.
Json UpdateCycle::status() {
    Snapshot s;
    {
        std::lock_guard lock(mu_);
        s = snapshot_;
    }
    if (s.currentVersion.empty()) s.currentVersion = d_.currentVersion;
    if (s.phase.empty()) {
        s.phase = "idle";
        s.enabled = d_.updater->enabled();
    }
    return s.toJson();
}

// installed_ is set only after a successful install, so true means a finished install is on disk.
bool UpdateCycle::updateReady() {
    std::lock_guard lock(mu_);
    return !installed_.empty();
}

// Settings are reloaded and the proxy applied before each check, so the current proxy setting is
// used for this check.
std::optional<Release> UpdateCycle::limitedCheck(const std::stop_token& parent) {
    Settings settings = d_.loadSettings();
    if (d_.applyProxy) d_.applyProxy(settings.proxy);
    TimeLimit limit(parent, d_.timings.checkLimit);
    try {
        return d_.updater->check(limit.context());
    } catch (const UpdaterDisabled&) {
        throw;
    } catch (const std::exception& e) {
        // After the timer fired, any failure is replaced by a message naming the limit, e.g. "no
        // answer within 20s" with the default. UpdaterDisabled and other failures pass through
        // unchanged.
        if (limit.expired())
            throw Error("update check failed: no answer within " + formatSpan(d_.timings.checkLimit));
        throw;
    }
}

// Returns enabled, available and currentVersion. available becomes true, with version, notes and
// date, when a release is known.
Json UpdateCycle::checkUpdate(const CallContext& ctx) {
    Json r = {{"enabled", d_.updater->enabled()}, {"available", false}, {"currentVersion", d_.currentVersion}};
    if (!r["enabled"].get<bool>()) return r;

    Snapshot snap;
    bool busy;
    {
        std::lock_guard lock(mu_);
        busy = busy_;
        snap = snapshot_;
    }
    auto fill = [&r](const std::string& version, const std::string& notes, const std::string& date) {
        r["available"] = true;
        r["latestVersion"] = version;
        if (!notes.empty()) r["notes"] = notes;
        if (!date.empty()) r["date"] = date;
    };
    // While an install runs, the snapshot already carries the release being installed, so it is
    // reported without a new network check.
    if (busy && !snap.latestVersion.empty()) {
        fill(snap.latestVersion, snap.notes, snap.date);
        return r;
    }

    std::optional<Release> found;
    try {
        found = limitedCheck(ctx.token());
    } catch (const UpdaterDisabled&) {
        r["enabled"] = false;
        return r;
    }

    if (!found) {
        std::string installed;
        {
            std::lock_guard lock(mu_);
            installed = installed_;
        }
        // With nothing newer, "latest" is published only when nothing is installed, so a finished
        // install keeps its "ready" state.
        if (installed.empty()) publish({true, "latest", d_.currentVersion});
        return r;
    }
    fill(found->version, found->notes, found->date);
    bool ready;
    bool autoDownloaded;
    {
        std::lock_guard lock(mu_);
        cached_ = *found;
        // ready means the found release is the one already installed; the state then stays "ready"
        // at 100% and keeps the earlier auto flag.
        ready = !installed_.empty() && installed_ == found->version;
        autoDownloaded = snapshot_.autoDownloaded;
    }
    if (ready) {
        Snapshot s = withRelease("ready", *found);
        s.percent = 100;
        s.autoDownloaded = autoDownloaded;
        publish(s);
    } else {
        publish(withRelease("available", *found));
    }
    return r;
}

// Installs the cached release, or checks first when none is cached. autoFlag marks background
// runs: they publish no error state, and a failed download falls back to offering the release.
void UpdateCycle::installCached(const CallContext& ctx, bool autoFlag) {
    if (!d_.updater->enabled()) throw Error(kDisabled);
    std::optional<Release> release;
    {
        std::unique_lock lock(mu_);
        if (busy_) throw Error(kBusy);
        // When the cached release is already installed, "ready" is republished instead of
        // downloading again. The lock is released first because publish takes mu_.
        if (cached_ && cached_->version == installed_) {
            Snapshot s = withRelease("ready", *cached_);
            s.percent = 100;
            s.autoDownloaded = autoFlag || snapshot_.autoDownloaded;
            lock.unlock();
            publish(s);
            return;
        }
        // busy_ is claimed under the same lock as the busy test, so two callers cannot both start.
        busy_ = true;
        release = cached_;
    }
    // Clears busy_ on every exit from here on, including throws.
    struct ClearBusy {
        UpdateCycle* self;
        ~ClearBusy() {
            std::lock_guard lock(self->mu_);
            self->busy_ = false;
        }
    } clearBusy{this};

    if (!release) {
        try {
            release = limitedCheck(ctx.token());
        } catch (const std::exception& e) {
            // Manual installs publish the failure; background ones only rethrow.
            if (!autoFlag) {
                Snapshot s{true, "error", d_.currentVersion};
                s.error = e.what();
                publish(s);
                emitProgress("error", 0, 0, 0, e.what());
            }
            throw;
        }
        if (!release) throw Error(kLatest);
        std::lock_guard lock(mu_);
        cached_ = release;
    }

    Snapshot downloading = withRelease("downloading", *release);
    downloading.autoDownloaded = autoFlag;
    publish(downloading);
    emitProgress("downloading", 0, 0, 0);

    int lastPercent = -1;
    std::optional<Clock::time_point> lastReport;
    // percent = received*100/total, capped at 100, or 0 when total is unknown; e.g. 512 of 2048
    // gives 25. A repeated percentage is dropped. Below 100, a report sooner than progressGap
    // (150ms by default) after the last one is also dropped, so the first 100 always goes out.
    auto progress = [&](int64_t received, int64_t total) {
        int percent = total <= 0 ? 0 : static_cast<int>(std::min<int64_t>(received * 100 / total, 100));
        auto now = Clock::now();
        if (percent == lastPercent) return;
        if (percent < 100 && lastReport && now - *lastReport < d_.timings.progressGap) return;
        lastPercent = percent;
        lastReport = now;
        emitProgress("downloading", percent, received, total);
        Snapshot s = downloading;
        s.percent = percent;
        s.downloaded = received;
        s.total = total;
        publish(s);
    };
    try {
        d_.updater->install(*release, ctx, progress);
    } catch (const std::exception& e) {
        // A failed background download goes back to offering the release; a manual one shows the
        // error.
        if (autoFlag) {
            publish(withRelease("available", *release));
        } else {
            Snapshot s = withRelease("error", *release);
            s.error = e.what();
            publish(s);
            emitProgress("error", 0, 0, 0, e.what());
        }
        throw;
    }
    {
        // installed_ is recorded before "ready" is published, so updateReady and checkUpdate
        // already see it.
        std::lock_guard lock(mu_);
        installed_ = release->version;
    }
    Snapshot ready = withRelease("ready", *release);
    ready.percent = 100;
    ready.autoDownloaded = autoFlag;
    publish(ready);
    emitProgress("ready", 100, 0, 0);
}

// Saves the trimmed version as skipped. If the release now offered is that version and nothing is
// installed, the state drops to idle so the offer disappears.
void UpdateCycle::skipVersion(const std::string& version) {
    std::string v = trimAscii(version);
    Settings s = d_.loadSettings();
    s.skippedVersion = v;
    d_.saveSettings(s);
    bool offered;
    {
        std::lock_guard lock(mu_);
        offered = installed_.empty() && snapshot_.latestVersion == v;
    }
    if (offered) publish({d_.updater->enabled(), "idle", d_.currentVersion});
}

// One background pass. It returns early when stopped, when disabled, when auto-check is off (unset
// counts as on), or while an install or another check runs.
void UpdateCycle::runBackgroundCycle(const std::stop_token& stop) {
    if (stop.stop_requested() || !d_.updater->enabled()) return;
    Settings settings = d_.loadSettings();
    if (!settings.autoCheckUpdate.value_or(true)) return;
    {
        std::lock_guard lock(mu_);
        if (busy_ || checking_) return;
        // checking_ is set under the lock together with the busy test, so an overlapping pass
        // returns at once. It is cleared below after the check, whatever the check's result.
        checking_ = true;
    }
    std::optional<Release> found;
    try {
        found = limitedCheck(stop);
    } catch (const std::exception&) {
        found.reset();  // background checks fail silently
    }
    std::string installed;
    {
        std::lock_guard lock(mu_);
        checking_ = false;
        installed = installed_;
    }
    if (!found) return;
    // Skipped or already installed versions are neither cached nor offered.
    if (shouldSkipBackgroundUpdate(found->version, settings.skippedVersion, installed).skip) return;
    {
        std::lock_guard lock(mu_);
        cached_ = *found;
    }
    Snapshot available = withRelease("available", *found);
    publish(available);
    // Auto-download counts as on when the setting is unset.
    if (!settings.autoDownloadUpdate.value_or(true)) return;
    try {
        installCached(CallContext(stop), true);
    } catch (const std::exception& e) {
        // A stop ends the pass quietly. Other failures are logged and the release is offered
        // again.
        if (stop.stop_requested()) return;
        logLine(std::string("updater background download: ") + e.what());
        publish(available);
    }
}

// Publishes idle and waits firstDelay (12s by default), then runs one pass. After that it waits on
// the wake signal with the period before each further pass, until stop fires. sleepFor returns
// false when stopped.
void UpdateCycle::runLoop(const std::stop_token& stop) {
    if (!d_.updater->enabled()) return;
    publish({true, "idle", d_.currentVersion});
    if (!CallContext(stop).sleepFor(d_.timings.firstDelay)) return;
    runBackgroundCycle(stop);
    while (true) {
        d_.wake->waitFor(d_.timings.period, stop);
        if (stop.stop_requested()) return;
        runBackgroundCycle(stop);
    }
}

}  // namespace pavu::update
