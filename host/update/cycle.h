#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "service/json.h"
#include "service/shell.h"
#include "service/wake_signal.h"
#include "settings/settings.h"
#include "updater.h"

namespace pavu::update {

using namespace std::chrono_literals;

// The update state as the page and the tray see it.
struct Snapshot {
    bool enabled = false;
    std::string phase;  // empty until the first publication
    std::string currentVersion, latestVersion, notes, date;
    int percent = 0;
    int64_t downloaded = 0, total = 0;
    std::string error;
    bool autoDownloaded = false;

    Json toJson() const;
};

struct CycleTimings {
    std::chrono::milliseconds firstDelay = 12s;
    std::chrono::milliseconds period = 4h;
    std::chrono::milliseconds checkLimit = 20s;
    std::chrono::milliseconds progressGap = 150ms;
};

struct CycleDeps {
    Updater* updater = nullptr;
    std::function<Shell*()> shell;  // may give null before the shell exists
    WakeSignal* wake = nullptr;
    std::function<Settings()> loadSettings;
    std::function<void(const Settings&)> saveSettings;
    std::function<void(const std::string& proxy)> applyProxy;
    std::string currentVersion;
    CycleTimings timings;
};

struct SkipDecision {
    bool skip = false;
    bool installed = false;  // the reason is that it is installed already
};
SkipDecision shouldSkipBackgroundUpdate(const std::string& found, const std::string& skipped,
                                        const std::string& installed);

// The background update loop and the page's update methods, around one update lock.
// The lock guards only the fields below and is never held across a check, an install,
// an event or a tray update.
class UpdateCycle {
public:
    explicit UpdateCycle(CycleDeps deps) : d_(std::move(deps)) {}

    Json status();                              // GetUpdateStatus
    Json checkUpdate(const CallContext& ctx);   // CheckUpdate
    void installUpdate(const CallContext& ctx) { installCached(ctx, false); }
    void skipVersion(const std::string& version);  // SkipUpdateVersion
    bool updateReady();

    // The background loop: runs on the calling task until `stop` fires; returns at once
    // when updating is not enabled.
    void runLoop(const std::stop_token& stop);
    void runBackgroundCycle(const std::stop_token& stop);
    void installCached(const CallContext& ctx, bool autoFlag);
    void publish(Snapshot s);

private:
    std::optional<Release> limitedCheck(const std::stop_token& parent);
    Snapshot withRelease(const std::string& phase, const Release& r) const;
    void emitProgress(const std::string& phase, int percent, int64_t downloaded, int64_t total,
                      const std::string& error = {});

    CycleDeps d_;
    std::mutex mu_;
    Snapshot snapshot_;
    bool busy_ = false, checking_ = false;
    std::optional<Release> cached_;
    std::string installed_;
};

}  // namespace pavu::update
