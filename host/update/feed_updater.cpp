/*
 * Updates a program folder from a release manifest fetched from feedUrl. check parses the manifest
 * and offers a release only when its version is newer than currentVersion. install builds a
 * complete new program folder in a staging directory beside the program folder. It builds first
 * from a delta made against the current version and falls back to the full archive. Every download
 * is checked for its exact size and an Ed25519 signature before the folder is handed to swapIn.
 * StagingDir removes the staging directory whether installSteps returns or throws.
 */
#include "feed_updater.h"

#include <algorithm>
#include <random>

#include "format/crypto.h"
#include "format/version.h"
#include "format/stream.h"
#include "log.h"
#include "platform/error_text.h"
#include "service/trim.h"
#include "service/utf8_path.h"
#include "swap.h"
#include "unpack.h"

namespace fs = std::filesystem;

namespace pavu::update {

namespace {

using Clock = std::chrono::steady_clock;

// A package must declare a size from 1 to kMaxPackage bytes.
void checkSize(int64_t size) {
    if (size < 1 || size > kMaxPackage) throw Error("invalid size " + std::to_string(size));
}

class StagingDir {
public:
    explicit StagingDir(fs::path p) : path(std::move(p)) {}
    // Removes the whole staging tree and ignores errors.
    ~StagingDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

}  // namespace

// Normalizing first and dropping an empty last component make "/opt/Pavu/" and "/opt/Pavu" both
// give /opt/.Pavu.update-<16 hex digits>. Up to 16 random names are tried.
fs::path makeStagingDir(const fs::path& programDir) {
    fs::path dir = fs::absolute(programDir).lexically_normal();
    if (!dir.has_filename()) dir = dir.parent_path();
    std::random_device rd;
    for (int i = 0; i < 16; i++) {
        // 16 hex digits plus the terminating NUL.
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
        fs::path p = dir.parent_path() / utf8Path("." + pathUTF8(dir.filename()) + ".update-" + suffix);
        std::error_code ec;
        // false with no error means the name already exists, so another is tried; any other error
        // aborts.
        if (fs::create_directory(p, ec)) return p;
        if (ec) throw Error(errorText(ec));
    }
    throw Error("no free staging folder name");
}

// Besides the configuration, the test is whether a staging folder can be created beside the
// program folder. The probe folder is removed at once.
bool FeedUpdater::enabled() {
    if (c_.feedUrl.empty() || c_.publicKey.empty() || !c_.releaseBuild) return false;
    try {
        fs::path p = makeStagingDir(c_.programDir);
        fs::remove(p);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<Release> FeedUpdater::check(const CallContext& ctx) {
    if (!enabled()) throw UpdaterDisabled();
    Manifest m;
    try {
        std::string body;
        // At most kMaxManifest bytes are kept. The sink returns false once that many are held,
        // which ends the transfer early.
        fetch(c_.feedUrl, ctx, c_.limits, [&](const char* data, size_t n) {
            body.append(data, std::min<size_t>(n, kMaxManifest - body.size()));
            return body.size() < kMaxManifest;
        });
        m = parseManifest(body);
    } catch (const std::exception& e) {
        throw Error(std::string("update check failed: ") + e.what());
    }
    if (!m.complete()) throw Error("update check failed: incomplete manifest");
    // A version equal to or older than the running one gives nullopt, meaning no update.
    if (compareVersions(m.version, c_.currentVersion) <= 0) return std::nullopt;
    return Release{m.version, m.notes, releaseDay(m.date), m};
}

void FeedUpdater::install(const Release& release, const CallContext& ctx, const Progress& progress) {
    try {
        installSteps(release, ctx, progress);
    } catch (const std::exception& e) {
        throw Error(std::string("update install failed: ") + e.what());
    }
    // A failing hook is only logged, because the install has already completed.
    if (c_.afterInstall) {
        try {
            c_.afterInstall(release.version);
        } catch (const std::exception& e) {
            logLine(std::string("updater: recording the installed version: ") + e.what());
        }
    }
}

// Gives the first component of the executable's path inside programDir and passes it to swapIn.
// Example: /opt/Pavu/bin/pavu in /opt/Pavu gives "bin". The result is empty when the executable is
// outside the folder.
std::string FeedUpdater::runningEntry() const {
    std::error_code ec;
    fs::path exe = fs::weakly_canonical(c_.executable, ec);
    fs::path dir = fs::weakly_canonical(c_.programDir, ec);
    fs::path rel = exe.lexically_relative(dir);
    if (rel.empty() || *rel.begin() == "..") return {};
    return pathUTF8(*rel.begin());
}

void FeedUpdater::installSteps(const Release& release, const CallContext& ctx, const Progress& progress) {
    std::string key;
    // The key must decode to exactly 32 bytes.
    if (!base64Decode(trimAscii(c_.publicKey), key) || key.size() != 32) throw Error("invalid update public key");

    fs::path stagingPath;
    try {
        stagingPath = makeStagingDir(c_.programDir);
    } catch (const std::exception& e) {
        throw Error(std::string("cannot write next to the app: ") + e.what());
    }
    StagingDir staging(stagingPath);
    fs::path app = staging.path / "app";
    const Manifest& m = release.manifest;

    bool built = false;
    // Only the first delta whose base is the current version is tried. If it fails and the call
    // was not cancelled, the failure is logged, the partial app folder is removed and the full
    // package is used.
    for (const auto& delta : m.deltas) {
        if (delta.version != c_.currentVersion) continue;
        try {
            checkSize(delta.size);
            fs::path file = staging.path / "update.delta";
            download(delta, file, key, ctx, progress);
            applyDelta(file, c_.programDir, app, c_.currentVersion, m.version);
            built = true;
        } catch (const std::exception& e) {
            if (ctx.done()) throw;
            logLine(std::string("updater: downloading the whole update because the delta failed: ") + e.what());
            std::error_code ec;
            fs::remove_all(app, ec);
        }
        break;
    }
    if (!built) {
        checkSize(m.size);
        fs::path file = staging.path / "update.tar.gz";
        download({m.version, m.url, m.size, m.signature}, file, key, ctx, progress);
        unpackArchive(file, app);
    }
    // Last cancellation point before the swap.
    if (ctx.done()) throw Cancelled();
    swapIn({c_.programDir, app, runningEntry(), currentProcessId(), c_.busyPause});
}

// Writes pkg to target while hashing it. It then requires the exact declared size and a valid
// signature over the SHA-256 digest.
void FeedUpdater::download(const PackageRef& pkg, const fs::path& target, const std::string& publicKey,
                           const CallContext& ctx, const Progress& progress) {
    const auto want = static_cast<uint64_t>(pkg.size);
    FileSink file(target);
    Sha256 hash;
    uint64_t count = 0;
    // Starts an hour back so the first report is never throttled.
    auto lastReport = Clock::now() - std::chrono::hours(1);
    auto report = [&](bool always) {
        auto now = Clock::now();
        // Reports at most every 100ms unless forced.
        if (!progress || (!always && now - lastReport < std::chrono::milliseconds(100))) return;
        lastReport = now;
        progress(static_cast<int64_t>(count), pkg.size);
    };
    try {
        fetch(pkg.url, ctx, c_.limits, [&](const char* data, size_t n) {
            // Keeps at most one byte past want so an oversized body is caught. Example: want 1000
            // and 1200 arrive, so 1001 are kept, the sink stops, and the count check below throws.
            size_t take = static_cast<size_t>(std::min<uint64_t>(n, want + 1 - count));
            file.write(data, take);
            hash.add(data, take);
            count += take;
            report(false);
            return count <= want;
        });
        file.close();
    } catch (const std::exception& e) {
        // A final report is sent even on failure.
        report(true);
        throw Error(std::string("downloading: ") + e.what());
    }
    report(true);
    if (count != want)
        throw Error("downloaded " + std::to_string(count) + " bytes, want " + std::to_string(want));
    Digest digest = hash.finish();
    std::string sig;
    if (!base64Decode(trimAscii(pkg.signature), sig) ||
        !ed25519Verify(publicKey, std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), sig))
        throw Error("the update is not signed with the app's key");
}

}  // namespace pavu::update
