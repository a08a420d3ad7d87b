// Delta update figures on a 50 MB program folder with a small change: apply throughput
// against unpacking the full package, and the delta's size against the full package's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "release/release.h"
#include "update/unpack.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Each tree gets 40 files of 1,280,000 bytes, so the new folder is 51,200,000 bytes plus the 1,024
// inserted bytes and the 26-byte CHANGES.txt, which is printed as 51.2 MB.
constexpr int kFiles = 40;
constexpr size_t kFileSize = 1250 * 1024;  // 40 files: about 50 MB

// Program-like bytes: random runs mixed with repeated ones, so that they compress a little.
std::string programBytes(std::mt19937_64& gen, size_t n) {
    // Each pass appends a run of 64 to 575 bytes, either fresh random words or a copy of an
    // earlier stretch of the same string; the copies give the compressor something to find.
    std::string s;
    s.reserve(n);
    while (s.size() < n) {
        size_t run = 64 + gen() % 512;
        // Copies start only past 4096 bytes, which is more than the largest run of 575, so
        // `s.size() - run` cannot wrap below zero; about one pass in three takes this branch.
        if (gen() % 3 == 0 && s.size() > 4096) {
            size_t from = gen() % (s.size() - run);
            s.append(s, from, run);
        } else {
            // Fresh runs are written in whole 8-byte words, so a 100-byte run adds 104 bytes and
            // the string can overshoot `n`.
            for (size_t i = 0; i < run; i += 8) {
                uint64_t v = gen();
                s.append(reinterpret_cast<const char*>(&v), 8);
            }
        }
    }
    // Cuts the overshoot from the last run, so every file is exactly `n` bytes.
    s.resize(n);
    return s;
}

void write(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// Runs `f` the given number of times and returns the middle time after sorting: index 2 of 5 runs,
// or the only time for 1 run; `runs` must be at least 1.
template <class F>
double medianSeconds(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        auto start = Clock::now();
        f();
        t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main() {
    // The process id in the folder name keeps concurrent runs apart, and the removal clears
    // anything left by an earlier run with the same id.
    fs::path root = fs::temp_directory_path() / ("pavu-update-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path oldDir = root / "old" / "Pavu", newDir = root / "new" / "Pavu", out = root / "out";
    fs::create_directories(out);

    // A fixed seed makes the file contents, and so the package sizes, the same on every run.
    std::mt19937_64 gen(2026);
    uint64_t folderBytes = 0;
    for (int i = 0; i < kFiles; i++) {
        std::string data = programBytes(gen, kFileSize);
        // Files whose index is a multiple of 4 go to plugins (10 files) and the other 30 go to
        // lib.
        fs::path rel = fs::path(i % 4 ? "lib" : "plugins") / ("part" + std::to_string(i) + ".bin");
        write(oldDir / rel, data);
        // File 7 has 200 bytes flipped at offsets 300000 to 300199 and 1,024 fresh bytes inserted
        // at 800000, so its new copy is 1,281,024 bytes; the extra draws from `gen` shift all
        // later files equally in both trees.
        if (i == 7) {  // the small change: a patched region and an insertion in one file
            for (size_t k = 0; k < 200; k++) data[300000 + k] ^= 0x5a;
            data.insert(800000, programBytes(gen, 1024));
        }
        write(newDir / rel, data);
        // Only the new tree's bytes are counted, since both timed operations produce that tree.
        folderBytes += data.size();
    }
    write(newDir / "CHANGES.txt", "fixed a crash when saving\n");
    // 26 is the length of the CHANGES.txt text written just above, newline included.
    folderBytes += 26;

    std::string full = (out / "full.tar.gz").string(), delta = (out / "old-to-new.delta").string();
    // Package building is timed once each; only apply and unpack get the median of several runs.
    double makeFull = medianSeconds(1, [&] { pavu::release::writeFullPackage(newDir.string(), full); });
    double makeDelta = medianSeconds(1, [&] {
        pavu::release::writeDeltaPackage(oldDir.string(), "1.0", newDir.string(), "1.1", delta);
    });

    fs::path app = root / "staging" / "app";
    // Removes and recreates the staging parent so every timed run writes into a fresh folder; the
    // cleanup time is part of each measurement.
    auto clean = [&] { fs::remove_all(app.parent_path()), fs::create_directories(app.parent_path()); };
    double applyDelta = medianSeconds(5, [&] {
        clean();
        pavu::update::applyDelta(delta, oldDir, app, "1.0", "1.1");
    });
    double unpackFull = medianSeconds(5, [&] {
        clean();
        pavu::update::unpackArchive(full, app);
    });

    // Decimal megabytes of the new tree; throughput is this divided by the median time, e.g. 51.2
    // MB in 0.4 s prints 128 MB/s.
    double mb = folderBytes / 1e6;
    auto fullSize = fs::file_size(full), deltaSize = fs::file_size(delta);
    // kFiles + 1 counts the added CHANGES.txt.
    std::printf("program folder:              %.1f MB in %d files, one file changed, one added\n", mb, kFiles + 1);
    std::printf("full package:                %.2f MB (made in %.2f s)\n", fullSize / 1e6, makeFull);
    std::printf("delta package:               %.1f KB (made in %.2f s)\n", deltaSize / 1e3, makeDelta);
    std::printf("delta size / full size:      %.5f (%.0fx smaller)\n", double(deltaSize) / fullSize,
                double(fullSize) / deltaSize);
    std::printf("delta apply:                 %.0f MB/s (median %.3f s of 5)\n", mb / applyDelta, applyDelta);
    std::printf("full package unpack:         %.0f MB/s (median %.3f s of 5)\n", mb / unpackFull, unpackFull);
    // A value below 1 means applying the delta took less time than unpacking the full package.
    std::printf("apply time / unpack time:    %.2f\n", applyDelta / unpackFull);
    fs::remove_all(root);
    return 0;
}
