#pragma once
#include <chrono>
#include <filesystem>

#include "fetch.h"
#include "updater.h"

namespace pavu::update {

struct FeedConfig {
    std::string feedUrl;
    std::string publicKey;  // Base64 of 32 bytes
    std::string currentVersion;
    std::filesystem::path programDir;
    std::filesystem::path executable;  // the running program, inside programDir
    bool releaseBuild = false;
    FetchLimits limits;
    std::chrono::milliseconds busyPause{200};
    // After a successful install (e.g. the version shown in the system's program list).
    std::function<void(const std::string& version)> afterInstall;
};

// The updater of a program folder fed by a release manifest.
class FeedUpdater : public Updater {
public:
    explicit FeedUpdater(FeedConfig config) : c_(std::move(config)) {}
    bool enabled() override;
    std::optional<Release> check(const CallContext& ctx) override;
    void install(const Release& release, const CallContext& ctx, const Progress& progress) override;

private:
    void installSteps(const Release& release, const CallContext& ctx, const Progress& progress);
    void download(const PackageRef& pkg, const std::filesystem::path& target, const std::string& publicKey,
                  const CallContext& ctx, const Progress& progress);
    std::string runningEntry() const;
    FeedConfig c_;
};

// Creates ".<program folder name>.update-<random>" beside the program folder.
std::filesystem::path makeStagingDir(const std::filesystem::path& programDir);

}  // namespace pavu::update
