// The updater against a feed served on 127.0.0.1, with packages made by tools/release.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "release/release.h"
#include "update/feed_updater.h"
#include "update/format/crypto.h"
#include "update/format/delta.h"
#include "update/format/stream.h"
#include "update/format/tar.h"
#include "update/swap.h"
#include "update/unpack.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace pavu;
using namespace pavu::update;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

using pavu::test_files::writeFile;
using pavu::test_files::readFile;

// Long contents by their hash, so that differences print readably.
std::string shortened(const std::string& text) {
    // Text under 100 bytes is returned as it is; longer text becomes "sha256:" plus the hex
    // digest, so two snapshots that differ inside a 60000-byte binary print as two short hashes in
    // a failed comparison.
    if (text.size() < 100) return text;
    Sha256 h;
    h.add(text.data(), text.size());
    return "sha256:" + hexOf(h.finish());
}

// Everything in a folder: path -> content, "<dir>" or "-> target".
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Keys are paths relative to dir with forward slashes, and std::map keeps them sorted, so two
    // snapshots compare equal only when they hold the same entries with the same contents.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(dir).generic_string();
        // The link test comes first because is_directory follows links, so a link to a folder
        // would otherwise show as "<dir>"; the iterator does not descend into linked folders by
        // default, so their contents are not listed twice.
        if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[rel] = "<dir>";
        else out[rel] = shortened(readFile(it->path()));
    }
    return out;
}

class UpdateFeed : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so tests in parallel processes
        // and the tests of one run never share files.
        root = fs::temp_directory_path() / ("pavu-feed-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run that stopped before TearDown left behind.
        fs::remove_all(root);
        // The program sits one level below "install", which stagingLeft scans and where an
        // escaping archive entry would land.
        program = root / "install" / "Pavu";
        out = root / "out";
        fs::create_directories(out);
        key = root / "key.pem";
        // Each test gets a fresh key: publish signs with the saved PEM file and the updater gets
        // the base64 public half, so a package signed by any other key fails.
        SigningKey k = SigningKey::generate();
        k.savePem(key.string());
        publicKey = base64Encode(k.publicKey());

        // The installed 1.0: the program, a library folder and a file the user added.
        version(program, "1.0");
        writeFile(program / "user-notes.txt", "mine");

        // Recorded before the answer goes out, so a finished request is always listed.
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard l(mu);
            requests.push_back(req.path);
            // Returning Unhandled passes the request on to the mount point or a registered
            // handler; the hook only records the path.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Files that publish writes into out are served under /dl, the prefix used by every
        // package URL and by the feed URL.
        server.set_mount_point("/dl", out.string());
        // The OS picks a free port, so base can only be built after this call.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);  // stop() before this would be lost
        base = "http://127.0.0.1:" + std::to_string(port);
    }

    void TearDown() override {
        // stop() makes listen_after_bind return, so the join below cannot hang.
        server.stop();
        thread.join();
        fs::remove_all(root);
    }

    // Program folder contents of a given version: mostly the same bytes in every version.
    static void version(const fs::path& dir, const std::string& v) {
        fs::create_directories(dir);
        // A fixed seed gives the same 60000 noise bytes in every call, so two versions differ only
        // in the version text, which keeps a delta between them small.
        std::mt19937 gen(7);
        std::string noise(60000, '\0');
        for (auto& c : noise) c = static_cast<char>(gen());
        // For example, "1.1" gives "#!program 1.1\n", the first 20000 noise bytes, "1.1", then the
        // other 40000 noise bytes.
        writeFile(dir / "pavu", "#!program " + v + "\n" + noise.substr(0, 20000) + v + noise.substr(20000));
        writeFile(dir / "lib" / "core.so", "core library\n" + noise.substr(0, 30000) + v);
        writeFile(dir / "README", "Pavu " + v + "\n");
    }

    // Builds a signed release of app into out, with its manifest; each pair in earlier names a
    // version and the folder holding it, from which a delta package to v is also made.
    release::Result publish(const fs::path& app, const std::string& v,
                            std::vector<std::pair<std::string, std::string>> earlier = {}) {
        release::Options o;
        o.appDir = app.string();
        o.version = v;
        o.keyPath = key.string();
        o.outDir = out.string();
        o.baseUrl = base + "/dl";
        o.notes = "notes of " + v;
        // A fixed date keeps the release's date field the same in every run.
        o.date = "2026-03-01T10:00:00+08:00";
        o.earlier = std::move(earlier);
        return release::makeRelease(o);
    }

    void rewriteManifest(const Manifest& m) {
        // Replaces the feed the server hands out; the next check of any updater reads the edited
        // manifest.
        writeFile(out / kManifestName, manifestToJson(m).dump());
    }

    // Settings for an updater of the app in program that reports current as its running version.
    FeedConfig config(const std::string& current = "1.0") {
        FeedConfig c;
        c.feedUrl = base + "/dl/" + kManifestName;
        c.publicKey = publicKey;
        c.currentVersion = current;
        c.programDir = program;
        c.executable = program / "pavu";
        c.releaseBuild = true;
        // Two waits allow at most three tries of a busy request, as the /down case counts.
        c.limits.retryWaits = {50ms, 100ms};
        // Short header and stall limits keep failing tests fast; SilentServersFailWithinTheLimits
        // tightens them further.
        c.limits.headers = 2s;
        c.limits.stall = 1s;
        c.busyPause = 10ms;
        return c;
    }

    Release checkNewer(FeedUpdater& u) {
        CallContext ctx;
        auto r = u.check(ctx);
        // Throwing turns "no update" into a test failure instead of reading an empty optional.
        if (!r) throw std::runtime_error("no update found");
        return *r;
    }

    // Returns the install's error message, or an empty string when install succeeded; no progress
    // callback is passed.
    std::string installError(FeedUpdater& u, const Release& r, const CallContext& ctx = {}) {
        try {
            u.install(r, ctx, nullptr);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    std::vector<std::string> requested() {
        // The server thread appends to requests, so the copy is taken under the same lock.
        std::lock_guard l(mu);
        return requests;
    }

    bool stagingLeft() {
        for (const auto& e : fs::directory_iterator(program.parent_path()))
            if (e.path().filename().string().find(".update-") != std::string::npos) return true;
        return false;
    }

    // root holds everything a test makes; program is the installed app, out the served release
    // folder and key the PEM signing key.
    fs::path root, program, out, key;
    std::string publicKey, base;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mu;
    // Paths of every request the server has seen, in arrival order, guarded by mu.
    std::vector<std::string> requests;
};

TEST_F(UpdateFeed, NewerReleaseInstallsWithItsEntryList) {
    fs::path next = root / "src-1.1";
    version(next, "1.1");
    // A folder the installed 1.0 lacks, which must arrive and be listed.
    writeFile(next / "assets" / "logo.txt", "logo");
    publish(next, "1.1");

    FeedUpdater u(config());
    Release r = checkNewer(u);
    EXPECT_EQ(r.version, "1.1");
    EXPECT_EQ(r.notes, "notes of 1.1");
    EXPECT_EQ(r.date, "2026-03-01");
    std::vector<std::pair<int64_t, int64_t>> reports;
    // Each progress report is (bytes received, total bytes).
    u.install(r, CallContext(), [&](int64_t got, int64_t total) { reports.emplace_back(got, total); });

    auto want = snapshot(next);
    // The user's own file is not in the package and must survive the install.
    want["user-notes.txt"] = "mine";
    // The entry list names each top-level entry of the package in byte order, one per line;
    // user-notes.txt is absent because no update brought it.
    want[kEntryList] = "README\nassets\nlib\npavu\n";
    EXPECT_EQ(snapshot(program), want);
    EXPECT_FALSE(stagingLeft());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().first, reports.back().second);
    // No delta was published, so the reported total is the full package's size and the last report
    // reaches it.
    EXPECT_EQ(reports.back().second, static_cast<int64_t>(fs::file_size(out / "pavu-1.1-windows-amd64.tar.gz")));
}

TEST_F(UpdateFeed, OnlyANewerVersionIsAnUpdate) {
    // Publishing the installed folder as 1.0 gives a valid signed manifest, of which each case
    // changes only the version.
    publish(program, "1.0");
    Manifest m = parseManifest(readFile(out / kManifestName));
    // Each case gives the feed's version, the running version and whether check must report an
    // update: pre-release tags rank below the plain release, build metadata after "+" is ignored,
    // and numeric parts compare as numbers, so 1.10 beats 1.9.
    struct Case {
        std::string feed, running;
        bool newer;
    } cases[] = {
        {"1.0", "1.0", false},     {"0.9", "1.0", false},         {"1.0.1", "1.0", true},
        {"v0.5.2", "0.5.1", true}, {"0.5.1-rc.1", "0.5.1", false}, {"0.5.1", "0.5.1-rc.1", true},
        {"1.10", "1.9", true},     {"1.0+build.7", "1.0", false},
    };
    for (const auto& c : cases) {
        m.version = c.feed;
        rewriteManifest(m);
        // A new updater per case, since the running version is part of its config.
        FeedUpdater u(config(c.running));
        auto r = u.check(CallContext());
        EXPECT_EQ(r.has_value(), c.newer) << c.feed << " vs " << c.running;
    }
}

TEST_F(UpdateFeed, CheckFailures) {
    publish(program, "2.0");
    Manifest m = parseManifest(readFile(out / kManifestName));
    // A manifest without a signature is rejected at check time as incomplete.
    m.signature.clear();
    rewriteManifest(m);
    FeedUpdater u(config());
    try {
        u.check(CallContext());
        FAIL() << "an incomplete manifest was accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "update check failed: incomplete manifest");
    }

    FeedConfig c = config();
    c.feedUrl = base + "/dl/missing.json";
    try {
        FeedUpdater(c).check(CallContext());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "update check failed: GET " + c.feedUrl + ": 404 Not Found");
    }
    // One request for the first check's manifest and one for missing.json: the 404 is not retried
    // despite the two retry waits in config.
    EXPECT_EQ(requested().size(), 2u) << "a 404 is not retried";

    c.releaseBuild = false;
    EXPECT_FALSE(FeedUpdater(c).enabled());
    EXPECT_THROW(FeedUpdater(c).check(CallContext()), UpdaterDisabled);
}

TEST_F(UpdateFeed, PackageOfTheWrongLengthFailsWithTheByteCounts) {
    fs::path next = root / "src-1.1";
    version(next, "1.1");
    auto rel = publish(next, "1.1");
    auto before = snapshot(program);
    FeedUpdater u(config());
    // -1 announces a length one byte short of the file, +1 one byte long.
    for (int64_t delta : {-1, 1}) {
        // Each round starts from the published manifest, so the two edits do not add up.
        Manifest m = rel.manifest;
        int64_t real = m.size;
        m.size += delta;  // the file is one byte longer / shorter than announced
        rewriteManifest(m);
        // The same updater is reused; its check picks up the rewritten manifest each round.
        Release r = checkNewer(u);
        // Both ways the whole file arrives, and its length is not the announced one.
        std::string want = "update install failed: downloaded " + std::to_string(real) + " bytes, want " +
                           std::to_string(m.size);
        EXPECT_EQ(installError(u, r), want);
    }
    EXPECT_EQ(snapshot(program), before);
    EXPECT_FALSE(stagingLeft());
}

TEST_F(UpdateFeed, AFlippedByteFailsTheSignatureAndChangesNothing) {
    fs::path next = root / "src-1.1";
    version(next, "1.1");
    auto rel = publish(next, "1.1");
    std::string bytes = readFile(rel.fullPackage);
    // Flipping one bit in the middle keeps the length, so the size check passes and only the
    // signature check can fail.
    bytes[bytes.size() / 2] ^= 0x20;
    writeFile(rel.fullPackage, bytes);
    auto before = snapshot(program);
    FeedUpdater u(config());
    EXPECT_EQ(installError(u, checkNewer(u)), "update install failed: the update is not signed with the app's key");
    EXPECT_EQ(snapshot(program), before);
    EXPECT_FALSE(stagingLeft());
}

// A signed archive with one hostile entry after harmless ones.
TEST_F(UpdateFeed, HostileArchiveEntriesFailAndChangeNothing) {
    // Every file entry copies the installed README or program, so only the hostile path or link
    // can cause the refusal.
    const std::string readme = (program / "README").string();
    struct Case {
        std::function<void(TarWriter&)> add;
        std::string error;
    } cases[] = {
        {[&](TarWriter& t) { t.addFile("../escaped.txt", 0644, readme); },
         "invalid path in update archive: \"../escaped.txt\""},
        {[&](TarWriter& t) { t.addFile("lib/../../escaped.txt", 0644, readme); },
         "invalid path in update archive: \"lib/../../escaped.txt\""},
        {[](TarWriter& t) { t.addLink("evil", "/etc"); }, "update archive link \"evil\" points outside the app"},
        {[](TarWriter& t) { t.addLink("lib/evil", "../../x"); },
         "update archive link \"lib/evil\" points outside the app"},
        {[&](TarWriter& t) {
             // The link itself stays inside; it is the next entry's path, running through it, that
             // is refused.
             t.addLink("inner", "lib");
             t.addFile("inner/through.txt", 0644, readme);
         },
         "the update writes through the link \"inner/through.txt\""},
    };
    // The archive is signed with the real key, so it passes the signature check and is refused
    // only for its contents.
    SigningKey k = SigningKey::load(key.string());
    auto before = snapshot(program);
    for (const auto& c : cases) {
        fs::path pkg = out / "hostile.tar.gz";
        {
            FileSink file(pkg.string());
            Deflater gz(file, Wrapping::Gzip);
            TarWriter tar(gz);
            // Harmless entries come first, and the unchanged snapshot afterwards shows that their
            // unpacking leaves nothing behind.
            tar.addDir("lib", 0755);
            tar.addFile("pavu", 0755, (program / "pavu").string());
            c.add(tar);
            tar.finish();
            gz.finish();
            file.close();
        }
        PackageRef ref = release::describePackage(pkg.string(), k, base + "/dl/hostile.tar.gz");
        Manifest m;
        // Any version above 1.0 makes check report the package.
        m.version = "6.6.6";
        m.url = ref.url;
        m.size = ref.size;
        m.signature = ref.signature;
        rewriteManifest(m);
        FeedUpdater u(config());
        EXPECT_EQ(installError(u, checkNewer(u)), "update install failed: " + c.error);
        EXPECT_EQ(snapshot(program), before);
        // escaped.txt would appear beside the program folder had a climbing path been written.
        EXPECT_FALSE(fs::exists(root / "install" / "escaped.txt"));
    }
}

TEST_F(UpdateFeed, DeltaFromTheInstalledVersionIsUsed) {
    fs::path next = root / "src-1.1";
    version(next, "1.1");
    writeFile(next / "new.txt", "brand new");
    fs::rename(next / "README", next / "README.md");  // moved, same content is copied
    fs::create_symlink("lib/core.so", next / "core-link");
    // The pair makes publish also build a delta from the installed 1.0 folder to 1.1.
    auto rel = publish(next, "1.1", {{"1.0", program.string()}});
    // The two versions share almost all their bytes, so the delta must come in under a tenth of
    // the full package's size.
    EXPECT_LT(fs::file_size(rel.deltaPackages.at(0)), fs::file_size(rel.fullPackage) / 10);

    FeedUpdater u(config());
    u.install(checkNewer(u), CallContext(), nullptr);
    auto want = snapshot(next);
    want["user-notes.txt"] = "mine";
    want["README"] = "Pavu 1.0\n";  // no earlier update listed it, so it is not ours to remove
    want[kEntryList] = "README.md\ncore-link\nlib\nnew.txt\npavu\n";
    EXPECT_EQ(snapshot(program), want);
    // The server never served a .tar.gz, so the delta alone built 1.1.
    EXPECT_THAT(requested(), ::testing::Not(::testing::Contains(HasSubstr(".tar.gz"))));
}

TEST_F(UpdateFeed, BrokenDeltasFallBackToTheFullPackage) {
    fs::path next = root / "src-1.1";
    version(next, "1.1");
    // Each broken delta is signed with the real key, so the signature passes and only the delta's
    // own checks can catch it.
    SigningKey k = SigningKey::load(key.string());
    auto rel = publish(next, "1.1");

    struct Case {
        std::string name;
        std::function<void(const fs::path& delta)> make;
    } cases[] = {
        {"from another version",
         [&](const fs::path& d) { release::writeDeltaPackage(program.string(), "0.9", next.string(), "1.1", d.string()); }},
        {"to another version",
         [&](const fs::path& d) { release::writeDeltaPackage(program.string(), "1.0", next.string(), "1.2", d.string()); }},
        {"not a delta", [&](const fs::path& d) { writeFile(d, "garbage that is no delta\n"); }},
        {"source outside the folder",
         [&](const fs::path& d) {
             // The single file's source path climbs out of the installed folder.
             DeltaIndex index{"1.0", "1.1", {{"pavu", false, "", 0755, 7, std::string(64, '0'), "../Pavu/pavu", 0}}};
             std::string packed = deflateRaw(indexToJson(index).dump());
             std::string head(kDeltaHeader);
             // A delta file is the header constant, the uvarint length of the deflated JSON index,
             // then the index.
             putUvarint(head, packed.size());
             writeFile(d, head + packed);
         }},
        {"truncated", [&](const fs::path& d) {
             release::writeDeltaPackage(program.string(), "1.0", next.string(), "1.1", d.string());
             std::string bytes = readFile(d);
             // Dropping the last 3 bytes cuts the delta short.
             writeFile(d, bytes.substr(0, bytes.size() - 3));
         }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps a partly applied delta of one case from affecting the
        // next.
        fs::path installed = root / "install-copy";
        fs::remove_all(installed);
        fs::copy(program, installed, fs::copy_options::recursive);
        fs::path delta = out / "x.delta";
        c.make(delta);
        PackageRef ref = release::describePackage(delta.string(), k, base + "/dl/x.delta");
        // Marking the delta as made from 1.0 makes the updater, which runs 1.0, try it before the
        // full package.
        ref.version = "1.0";
        Manifest m = rel.manifest;
        m.deltas = {ref};
        rewriteManifest(m);
        {
            std::lock_guard l(mu);
            // Cleared so that each case's list shows only its own downloads.
            requests.clear();
        }
        FeedConfig cfg = config();
        cfg.programDir = installed;
        cfg.executable = installed / "pavu";
        FeedUpdater u(cfg);
        // An empty message means the install succeeded anyway.
        EXPECT_EQ(installError(u, checkNewer(u)), "") << c.name;
        EXPECT_EQ(readFile(installed / "pavu"), readFile(next / "pavu")) << c.name;
        // Both downloads appear: the delta was tried, then the full package was fetched.
        EXPECT_THAT(requested(), ::testing::Contains("/dl/x.delta")) << c.name;
        EXPECT_THAT(requested(), ::testing::Contains("/dl/pavu-1.1-windows-amd64.tar.gz")) << c.name;
    }
}

TEST_F(UpdateFeed, DroppedEntriesGoButForeignOnesStay) {
    fs::path v11 = root / "src-1.1", v12 = root / "src-1.2";
    version(v11, "1.1");
    writeFile(v11 / "old-plugin.dll", "plugin");
    fs::create_directories(v11 / "old-dir");
    writeFile(v11 / "old-dir" / "x", "x");
    publish(v11, "1.1");
    FeedUpdater(config()).install(checkNewer(*std::make_unique<FeedUpdater>(config())), CallContext(), nullptr);
    // After this install the entry list names old-plugin.dll and old-dir.
    ASSERT_TRUE(fs::exists(program / "old-plugin.dll"));

    version(v12, "1.2");
    publish(v12, "1.2");
    // Running 1.1, whose entry list marks old-plugin.dll and old-dir as brought by an update; 1.2
    // lacks them, so both are removed.
    FeedUpdater u(config("1.1"));
    u.install(checkNewer(u), CallContext(), nullptr);
    EXPECT_FALSE(fs::exists(program / "old-plugin.dll"));
    EXPECT_FALSE(fs::exists(program / "old-dir"));
    // user-notes.txt was never listed, so it stays.
    EXPECT_EQ(readFile(program / "user-notes.txt"), "mine");
    EXPECT_EQ(readFile(program / kEntryList), "README\nlib\npavu\n");
    // No set-aside copy with ".old-" in its name may remain after a successful swap.
    for (const auto& e : fs::directory_iterator(program))
        EXPECT_EQ(e.path().filename().string().find(".old-"), std::string::npos) << e.path();
}

// A name that fits the file system but whose set-aside name does not makes a real failure
// after other entries have already moved in.
TEST_F(UpdateFeed, FailedSwapPutsEverythingBack) {
    // Set-aside names take the form ".<name>.old-<pid>", so a 250-character name grows to at least
    // 256 characters, past the usual 255-byte limit, while the name itself still fits.
    std::string longName(250, 'z');
    writeFile(program / longName, "old long");
    // Listed in the entry list but absent from 1.1, so the swap retires it; after the failure it
    // must be back.
    writeFile(program / "retired.txt", "from the last update");
    writeFile(program / kEntryList, "README\nlib\npavu\nretired.txt\n");
    fs::path next = root / "src-1.1";
    version(next, "1.1");
    writeFile(next / longName, "new long");
    publish(next, "1.1");
    auto before = snapshot(program);
    FeedUpdater u(config());
    std::string error = installError(u, checkNewer(u));
    // The file system's own message for an overlong name is passed through.
    EXPECT_THAT(error, HasSubstr("File name too long")) << error;
    EXPECT_EQ(snapshot(program), before);
    EXPECT_FALSE(stagingLeft());
}

TEST_F(UpdateFeed, UnpackedSizeIsCapped) {
    // The 1.0 package holds over 60000 bytes of noise files, far above a cap of 1000.
    auto rel = publish(program, "1.0");
    fs::path app = root / "unpacked";
    EXPECT_THAT([&] { unpackArchive(rel.fullPackage, app, 1000); },
                ::testing::ThrowsMessage<Error>(::testing::StrEq("update archive unpacks to more than 1000 bytes")));
}

TEST_F(UpdateFeed, RunningProgramEntryIsNeverRetired) {
    // The previous list names "bin", which holds the running program; the update no longer has it.
    writeFile(program / "bin" / "pavu-real", "running");
    // The list mixes a CR-ended line, a climbing name and a blank line with valid names; bin is
    // named, but 1.1 has no bin.
    writeFile(program / kEntryList, "bin\nREADME\r\n../etc\n\nlib\npavu\n");
    fs::path next = root / "src-1.1";
    version(next, "1.1");
    publish(next, "1.1");
    FeedConfig c = config();
    // The running executable lives inside bin, so bin must not be removed even though 1.1 lacks
    // it.
    c.executable = program / "bin" / "pavu-real";
    FeedUpdater u(c);
    u.install(checkNewer(u), CallContext(), nullptr);
    EXPECT_EQ(readFile(program / "bin" / "pavu-real"), "running");
}

TEST_F(UpdateFeed, StartUpRemovesSetAsideCopiesOfOtherProcesses) {
    // The current process's own set-aside copies must be kept.
    std::string own = std::to_string(::getpid());
    // As the expected set shows, ".<name>.old-<pid>" entries with another process's pid (12,
    // 4000000000) are removed, while an eleven-digit pid, a non-numeric pid, a name without the
    // leading dot, an empty name part and an empty pid are kept.
    for (const std::string& n : std::vector<std::string>{".pavu.old-12", ".lib.old-4000000000", ".pavu.old-" + own, ".x.old-12345678901",
                          ".x.old-abc", "pavu.old-12", "..old-12", ".pavu.old-"})
        writeFile(program / n, "x");
    // A set-aside folder with content below it must go too.
    fs::create_directories(program / ".assets.old-77" / "deep");
    removeLeftovers(program, ::getpid());
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(program)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".pavu.old-" + own, ".x.old-12345678901", ".x.old-abc", "pavu.old-12",
                                           "..old-12", ".pavu.old-", "README", "lib", "pavu", "user-notes.txt"}));
}

TEST_F(UpdateFeed, PlainHttpIsOnlyForThisMachine) {
    // HTTPS is allowed to any host; plain HTTP only to loopback hosts, with scheme and host
    // matched regardless of case.
    for (std::string url : {"https://example.com/u.json", "http://localhost:1/u.json", "http://127.0.0.1/u.json",
                            "http://127.1.2.3/u.json", "http://[::1]:8/u.json", "HTTP://LOCALHOST/u"})
        EXPECT_TRUE(allowedAddress(url)) << url;
    // Refused: plain HTTP to other hosts, a host name that merely begins with a loopback address,
    // other schemes and text that is not a URL.
    for (std::string url : {"http://example.com/u.json", "http://10.0.0.1/u.json", "http://127.0.0.1.example.com/",
                            "ftp://127.0.0.1/u.json", "file:///etc/passwd", "not a url"})
        EXPECT_FALSE(allowedAddress(url)) << url;

    FeedConfig c = config();
    // The refusal comes at check time and names the URL and the reason.
    c.feedUrl = "http://updates.example.com/" + std::string(kManifestName);
    try {
        FeedUpdater(c).check(CallContext());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "update check failed: refusing to download " + c.feedUrl + ": updates need HTTPS");
    }

    // A redirect may not leave for plain HTTP elsewhere either.
    server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
        // The first hop is allowed on loopback; the target it redirects to is checked like a feed
        // URL.
        res.set_redirect("http://updates.example.com/u.json");
    });
    c.feedUrl = base + "/redirect";
    EXPECT_THAT([&] { FeedUpdater(c).check(CallContext()); },
                ::testing::ThrowsMessage<Error>(HasSubstr("refusing to download http://updates.example.com/u.json")));
}

TEST_F(UpdateFeed, BusyAnswersAreRetriedHonouringRetryAfter) {
    publish(program, "3.0");
    FeedConfig c = config();
    // White space after the header's value is allowed too.
    const char* retryAfters[] = {"1", "1 \t"};
    // One counter per path: the first call of each answers 429 and later calls serve the manifest.
    std::atomic<int> calls[2]{};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(retryAfters[i]);
        const std::string path = "/busy" + std::to_string(i);
        // i is copied, so each handler keeps its own index after the loop moves on.
        server.Get(path, [&, i](const httplib::Request&, httplib::Response& res) {
            if (calls[i]++ == 0) {
                res.status = 429;
                res.set_header("Retry-After", retryAfters[i]);
                return;
            }
            res.set_content(readFile(out / kManifestName), "application/json");
        });
        c.feedUrl = base + path;
        auto start = std::chrono::steady_clock::now();
        auto r = FeedUpdater(c).check(CallContext());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->version, "3.0");
        EXPECT_EQ(calls[i], 2);
        // The first configured wait is only 50ms, so a wait of 1s or more shows that Retry-After
        // was obeyed.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1s) << "Retry-After asked for a longer wait";
    }

    // Always busy: three tries, then the status line.
    std::atomic<int> fails{0};
    server.Get("/down", [&](const httplib::Request&, httplib::Response& res) {
        fails++;
        // Every call answers 503; with two retry waits the check gives up after the third try.
        res.status = 503;
    });
    c.feedUrl = base + "/down";
    EXPECT_THAT([&] { FeedUpdater(c).check(CallContext()); },
                ::testing::ThrowsMessage<Error>(HasSubstr(c.feedUrl + ": 503 Service Unavailable")));
    EXPECT_EQ(fails, 3);
}

TEST_F(UpdateFeed, SilentServersFailWithinTheLimits) {
    // Sends five bytes, then waits 2.5s before ending the body, longer than the 500ms stall limit
    // set below.
    server.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
            if (offset > 0) {
                std::this_thread::sleep_for(2500ms);
                sink.done();
                return true;
            }
            sink.write("{\"ver", 5);
            return true;
        });
    });
    // Waits 1.5s before sending any headers, longer than the 300ms header limit.
    server.Get("/mute", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(1500ms);
        res.set_content("{}", "application/json");
    });
    FeedConfig c = config();
    c.limits.stall = 500ms;
    c.limits.headers = 300ms;
    // No retries, so each failure is timed from a single attempt.
    c.limits.retryWaits = {};
    c.feedUrl = base + "/stall";
    auto start = std::chrono::steady_clock::now();
    EXPECT_THAT([&] { FeedUpdater(c).check(CallContext()); },
                ::testing::ThrowsMessage<Error>(HasSubstr("the download stalled: the connection sent nothing")));
    // Under 2s shows that the stall was detected before the server's 2.5s pause ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    c.feedUrl = base + "/mute";
    EXPECT_THAT([&] { FeedUpdater(c).check(CallContext()); },
                ::testing::ThrowsMessage<Error>(HasSubstr("GET " + c.feedUrl + ": no response within 300ms")));

    // Cancelling ends a silent request at once.
    c.limits.headers = 10s;
    std::stop_source stop;
    // The request to /mute is still waiting for headers when stop is requested 200ms later.
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_THAT([&] { FeedUpdater(c).check(CallContext(stop.get_token())); },
                ::testing::ThrowsMessage<Error>(HasSubstr("cancelled")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // far below the 10 s limit
    canceller.join();
}

TEST_F(UpdateFeed, CancelledInstallLeavesTheFolderAlone) {
    fs::path next = root / "src-1.1";
    version(next, "1.1");
    publish(next, "1.1");
    auto before = snapshot(program);
    FeedUpdater u(config());
    Release r = checkNewer(u);
    std::stop_source stop;
    // Stop is requested before install begins.
    stop.request_stop();
    EXPECT_THAT(installError(u, r, CallContext(stop.get_token())), HasSubstr("cancelled"));
    // A cancelled install leaves no trace in the folder or beside it.
    EXPECT_EQ(snapshot(program), before);
    EXPECT_FALSE(stagingLeft());
}

}  // namespace

namespace {

// A gzip tar built entry by entry, for archives the release tool would never make.
void writeArchive(const fs::path& pkg, const std::function<void(TarWriter&, Sink&)>& add) {
    // The callback also gets the gzip sink, so it can write raw bytes that TarWriter would never
    // produce; tar, gzip and file are then finished in chain order, so each flushes into the next
    // before it closes.
    FileSink file(pkg.string());
    Deflater gz(file, Wrapping::Gzip);
    TarWriter tar(gz);
    add(tar, gz);
    tar.finish();
    gz.finish();
    file.close();
}

// One raw ustar header block.
std::string tarHeader(const std::string& name, char type, uint64_t size) {
    // One 512-byte block laid out as in ustar: name at 0, mode at 100, size at 124, checksum at
    // 148, type flag at 156, magic "ustar\0" at 257 and version "00" at 263.
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    std::snprintf(h.data() + 100, 8, "%07o", 0644);
    // The size is written as 11 octal digits plus a NUL.
    std::snprintf(h.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    h[156] = type;
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    // The checksum is the sum of all 512 bytes with its own field counted as eight spaces; six
    // octal digits and a NUL then replace the first seven of those spaces.
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    return h;
}

// A delta package holding only links, directories and zero-length files.
void writeDelta(const fs::path& d, const std::vector<DeltaEntry>& entries) {
    // The index claims 1.0 to 1.1 and no data section follows it, so only entries without data can
    // be valid.
    std::string packed = deflateRaw(indexToJson(DeltaIndex{"1.0", "1.1", entries}).dump());
    std::string head(kDeltaHeader);
    putUvarint(head, packed.size());
    writeFile(d, head + packed);
}

}  // namespace

TEST_F(UpdateFeed, LinksAreFollowedThroughLinksAlreadyUnpacked) {
    const std::string escaped = "points outside the app";
    // Each list escapes only once its links are read on disk, not as text.
    const std::vector<std::vector<std::pair<std::string, std::string>>> lists = {
        {{"d/up", ".."}, {"esc", "d/up/.."}},
        {{"d/up", ".."}, {"d/esc", "up/.."}},
        {{"esc", "x/.."}, {"d/up", ".."}, {"x", "d/up"}},  // made escaping by a later link
        {{"loop", "loop2"}, {"loop2", "loop"}, {"esc", "loop/.."}},
    };
    // In the first list d/up points at the app root, so esc's "d/up/.." looks like the app itself
    // as text but leads to the app's parent on disk; the third list's esc points through x before
    // x exists, and the later link x makes it escape; the fourth resolves through a loop that
    // never ends.
    for (const auto& links : lists) {
        fs::path app = root / "unpacked";
        fs::remove_all(app);
        fs::path pkg = root / "links.tar.gz";
        // Only the folder d and the links are packed.
        writeArchive(pkg, [&](TarWriter& t, Sink&) {
            t.addDir("d", 0755);
            for (const auto& [at, target] : links) t.addLink(at, target);
        });
        try {
            unpackArchive(pkg, app);
            ADD_FAILURE() << "unpacked " << links.back().first;
        } catch (const Error& e) {
            // The last link of each list is the one that escapes.
            EXPECT_THAT(e.what(), HasSubstr("update archive link")) << links.back().first;
            EXPECT_THAT(e.what(), HasSubstr(escaped));
        }

        fs::path delta = root / "links.delta";
        // The same links as a delta: the folder d first, then each link without data.
        std::vector<DeltaEntry> entries{{"d", true, "", 0, 0, "", "", 0}};
        for (const auto& [at, target] : links) entries.push_back({at, false, target, 0, 0, "", "", 0});
        writeDelta(delta, entries);
        fs::remove_all(app);
        try {
            // Applied against the installed program into the emptied app folder.
            applyDelta(delta, program, app, "1.0", "1.1");
            ADD_FAILURE() << "applied " << links.back().first;
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("delta update link"));
            EXPECT_THAT(e.what(), HasSubstr(escaped));
        }
    }

    // Links that stay inside still work, through other links too.
    fs::path app = root / "unpacked";
    fs::remove_all(app);
    fs::path pkg = root / "links.tar.gz";
    // Trace: d/up is the app root; d/e/up, "../up/d" from d/e, goes to d, then the root, then d;
    // back walks d/e/up to d, then e, "..", up, ending at the app root, which is inside.
    writeArchive(pkg, [&](TarWriter& t, Sink&) {
        t.addDir("d/e", 0755);
        t.addLink("d/up", "..");
        t.addLink("d/e/up", "../up/d");
        t.addLink("back", "d/e/up/e/../up");
    });
    EXPECT_NO_THROW(unpackArchive(pkg, app));
    // The link keeps its text as written.
    EXPECT_EQ(fs::read_symlink(app / "back"), "d/e/up/e/../up");
}

TEST_F(UpdateFeed, TheReleaseToolRefusesLinksThatLeaveTheFolder) {
    fs::path app = root / "src-1.1";
    version(app, "1.1");
    fs::create_directories(app / "d");
    // The same shape as the first list above: esc escapes only through d/up.
    fs::create_symlink("..", app / "d" / "up");
    fs::create_symlink("d/up/..", app / "esc");
    // The full and delta package writers refuse with the same message.
    EXPECT_THAT([&] { release::writeFullPackage(app.string(), (out / "x.tar.gz").string()); },
                ::testing::ThrowsMessage<Error>(::testing::StrEq("link \"esc\" points outside the folder")));
    EXPECT_THAT([&] { release::writeDeltaPackage(program.string(), "1.0", app.string(), "1.1", (out / "x.delta").string()); },
                ::testing::ThrowsMessage<Error>(::testing::StrEq("link \"esc\" points outside the folder")));
}

TEST_F(UpdateFeed, SizesNearTheLimitOfTheirTypeNeverWrapTheCap) {
    // A PAX size near 2^64 after 9 real bytes: added without a check, the total wraps
    // below the cap and the entry streams whatever the archive holds.
    fs::path pkg = root / "huge.tar.gz";
    writeArchive(pkg, [&](TarWriter& t, Sink& raw) {
        t.addFile("pavu", 0755, (program / "README").string());
        std::string record = "29 size=18446744073709551611\n";  // 2^64 - 5
        // The record is 29 bytes, counting its own length digits and the newline, and is padded to
        // a full block.
        std::string pax = tarHeader("PaxHeaders/big", 'x', record.size()) + record + std::string(512 - record.size(), '\0');
        // The entry's header says 0 bytes, yet 4096 bytes follow it.
        std::string file = tarHeader("big", '0', 0) + std::string(4096, 'z');
        raw.write(pax.data(), pax.size());
        raw.write(file.data(), file.size());
    });
    fs::path app = root / "unpacked";
    EXPECT_THAT([&] { unpackArchive(pkg, app, 1000); },
                ::testing::ThrowsMessage<Error>(::testing::StrEq("update archive unpacks to more than 1000 bytes")));
    // The cap failure came before big was written.
    EXPECT_FALSE(fs::exists(app / "big"));

    // A length too large for any integer, one that does not match its record's 9 bytes, and a
    // negative one.
    for (std::string record : {"99999999999999999999999 size=1\n", "5 size=1\n", "-1 size=1\n"}) {
        writeArchive(pkg, [&](TarWriter&, Sink& raw) {
            // Pads the record to a block boundary before the next header.
            std::string pax = tarHeader("PaxHeaders/bad", 'x', record.size()) + record +
                              std::string(512 - record.size() % 512, '\0') + tarHeader("f", '0', 0);
            raw.write(pax.data(), pax.size());
        });
        fs::remove_all(app);
        EXPECT_THAT([&] { unpackArchive(pkg, app); },
                    ::testing::ThrowsMessage<Error>(::testing::StrEq("damaged archive header")))
            << record;
    }

    // Delta entries whose sizes add up past 2^64.
    fs::path delta = root / "sizes.delta";
    // Two sizes of 2^63 + 1 sum to 2^64 + 2, which wraps to 2 in uint64_t.
    const uint64_t half = (uint64_t(1) << 63) + 1;
    writeDelta(delta, {{"a", false, "", 0644, half, std::string(64, '0'), "README", 0},
                       {"b", false, "", 0644, half, std::string(64, '0'), "README", 0}});
    // The wrapped sum must not hide the total from the cap.
    EXPECT_THAT([&] { applyDelta(delta, program, root / "from-delta", "1.0", "1.1"); },
                ::testing::ThrowsMessage<Error>(::testing::StrEq("the delta update unpacks to more than " +
                                                                 std::to_string(kMaxUnpacked) + " bytes")));
    // The cap failure came before the output folder was made.
    EXPECT_FALSE(fs::exists(root / "from-delta"));
}
