// Package formats shared by the updater and the release tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "update/format/crypto.h"
#include "update/format/delta.h"
#include "update/format/manifest.h"
#include "update/format/relpath.h"
#include "update/format/stream.h"
#include "update/format/version.h"
#include "service/error.h"
#include "update/swap.h"

namespace fs = std::filesystem;
using namespace pavu;
using namespace pavu::update;

namespace {

TEST(UpdateFormat, VersionOrder) {
    // Each case holds two versions and the sign of comparing a with b.
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {
        {"1.10", "1.9", 1},          {"1.2.0", "1.2", 1},           {"1.0.0-beta.2", "1.0.0", -1},
        {"v0.5.2", "0.5.1", 1},      {"0.5.1-rc.1", "0.5.1", -1},   {"0.5.1", "0.5.1", 0},
        {"v1.0", "1.0", 0},          {"1.0+linux", "1.0+win", 0},   {"1.0-rc.10", "1.0-rc.9", 1},
        {"1.0-rc.1", "1.0-rc.a", -1}, {"1.0-beta", "1.0-alpha", 1}, {"01.002", "1.2", 0},
        {"1.0-", "1.0", 0},          {"99999999999999999999.1", "99999999999999999998.9", 1},
        {"V1.0", "1.0", 1},  // only a lower-case v is dropped; "V1" is not a number
    };
    // Each pair is also compared swapped, so the order must be antisymmetric: a leading lower-case
    // v is dropped, leading zeros do not count, build parts after "+" are ignored, an empty
    // pre-release equals none, numeric parts compare as numbers even past 64 bits, and a numeric
    // pre-release part ranks below an alphanumeric one.
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(UpdateFormat, ReleaseDayInTheDatesOwnOffset) {
    // Each case pairs a timestamp with the day expected, or an empty string where the timestamp
    // must be refused.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"2026-03-01T23:30:00-05:00", "2026-03-01"}, {"2026-03-01T00:10:00+08:00", "2026-03-01"},
        {"2024-02-29T12:00:00Z", "2024-02-29"},      {"2026-03-01T10:00:00.123456Z", "2026-03-01"},
        {"2025-02-29T12:00:00Z", ""},                {"2026-03-01", ""},
        {"2026-13-01T00:00:00Z", ""},                {"yesterday", ""},
        {"2026-03-01T10:00:00", ""},                 {"", ""},
    };
    // The day is taken in the timestamp's own offset, so 23:30 at -05:00 stays on that day; a day
    // missing from its year, a month of 13, a date without time, a time without offset, plain
    // words and empty text give "".
    for (const auto& c : cases) EXPECT_EQ(releaseDay(c.in), c.out) << c.in;
}

TEST(UpdateFormat, PathsStayInsideTheFolder) {
    // localPath drops "." parts, empty parts and trailing slashes, and resolves ".." against an
    // earlier part.
    EXPECT_EQ(localPath("a/./b//c/"), "a/b/c");
    EXPECT_EQ(localPath("a/../b"), "b");
    // Refused: names that reduce to nothing, climb above the folder or are absolute, and names
    // with a backslash, a drive-like colon or an embedded NUL.
    for (const std::string& bad : std::vector<std::string>{"", ".", "./", "..", "../a", "a/../..", "/etc/passwd", "a\\b", "C:x", std::string("a\0b", 3)})
        EXPECT_FALSE(localPath(bad)) << quote(bad);
    // The target is resolved from the link's own folder: from lib, "../pavu" reaches the top
    // level, while "../../pavu" climbs out.
    EXPECT_TRUE(linkStaysInside("lib/x", "../pavu"));
    EXPECT_TRUE(linkStaysInside("a/b/c", "../../d"));
    EXPECT_FALSE(linkStaysInside("lib/x", "../../pavu"));
    EXPECT_FALSE(linkStaysInside("x", "/usr/bin/pavu"));
    // ".." from a top-level link names the folder's parent.
    EXPECT_FALSE(linkStaysInside("x", ".."));
    // quote escapes the quote and newline and writes other control bytes as \x with two hex
    // digits.
    EXPECT_EQ(quote("a\"b\n\x01"), "\"a\\\"b\\n\\x01\"");
}

TEST(UpdateFormat, InstalledEntryListDropsUnusableNames) {
    // CR line ends are stripped; blank, dot, nested and backslash names are dropped, and so is the
    // pavu-installed.txt line.
    EXPECT_EQ(parseEntryList("pavu\r\nlib\n\n.\n..\na/b\nc\\d\npavu-installed.txt\nlast"),
              (std::vector<std::string>{"pavu", "lib", "last"}));
    // A set-aside name is a dot, the name, ".old-" and the process id.
    EXPECT_EQ(setAsideName("pavu.exe", 4321), ".pavu.exe.old-4321");
}

TEST(UpdateFormat, StrictBase64AndSignatures) {
    std::string out;
    // Decoding needs full groups of four with padding only at the end; missing padding, an inner
    // '=', a space, the URL-safe '-' and padding alone are refused.
    EXPECT_TRUE(base64Decode("aGk=", out));
    EXPECT_EQ(out, "hi");
    for (const char* bad : {"aGk", "aG=k", "a Gk=", "aGk-", "===="}) EXPECT_FALSE(base64Decode(bad, out)) << bad;
    SigningKey key = SigningKey::generate();
    std::string sig = key.sign("message");
    EXPECT_TRUE(ed25519Verify(key.publicKey(), "message", sig));
    // A one-letter change in the message, or a different key, fails verification.
    EXPECT_FALSE(ed25519Verify(key.publicKey(), "messagf", sig));
    EXPECT_FALSE(ed25519Verify(SigningKey::generate().publicKey(), "message", sig));
}

TEST(UpdateFormat, VarintLimits) {
    std::string buf;
    putUvarint(buf, UINT64_MAX);
    // 64 bits at 7 per byte need 10 bytes.
    EXPECT_EQ(buf.size(), 10u);
    StringSource ok(buf);
    EXPECT_EQ(readUvarint(ok), UINT64_MAX);
    // Eleven bytes, one more than any uint64_t needs.
    StringSource tooLong(std::string(10, '\x80') + '\x01');
    EXPECT_THROW(readUvarint(tooLong), Error);
    // Nine bytes carry 63 bits; a tenth byte of 2 would set bit 64.
    StringSource overflow(std::string(9, '\xff') + '\x02');
    EXPECT_THROW(readUvarint(overflow), Error);
    // zigzag maps signed to unsigned values; the round trip must hold at both ends of the range.
    for (int64_t v : std::vector<int64_t>{0, -1, 1, -(int64_t{1} << 40), INT64_MIN, INT64_MAX}) EXPECT_EQ(unzigzag(zigzag(v)), v);
}

class Patch : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process holds the patch files.
        dir = fs::temp_directory_path() / ("pavu-patch-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Applies `patch` to `old`, giving the result or throwing.
    std::string apply(const std::string& old, const std::string& patch, uint64_t size) {
        // The patch follows a 6-byte "prefix", and applyPatch reads patch.size() bytes from offset
        // 6, so patches inside a larger file are covered.
        std::ofstream(dir / "old", std::ios::binary) << old;
        std::ofstream(dir / "patch", std::ios::binary) << "prefix" << patch;
        StringSink out;
        applyPatch((dir / "old").string(), (dir / "patch").string(), 6, patch.size(), size, out);
        return out.data_;
    }

    // A hand-made difference: triples (add, copy, seek) over given streams.
    static std::string handMade(const std::vector<std::array<int64_t, 3>>& triples, const std::string& diff,
                                const std::string& extra) {
        // Control triples are uvarints, the seek zigzag-encoded because it may be negative.
        std::string ctrl;
        for (const auto& t : triples) {
            putUvarint(ctrl, static_cast<uint64_t>(t[0]));
            putUvarint(ctrl, static_cast<uint64_t>(t[1]));
            putUvarint(ctrl, zigzag(t[2]));
        }
        std::string c = deflateRaw(ctrl), d = deflateRaw(diff), out;
        // Layout: triple count, compressed control length, compressed diff length, then the three
        // deflated streams, the extra stream running to the end.
        putUvarint(out, triples.size());
        putUvarint(out, c.size());
        putUvarint(out, d.size());
        return out + c + d + deflateRaw(extra);
    }

    fs::path dir;
};

TEST_F(Patch, RoundTrips) {
    std::mt19937 gen(42);
    auto noise = [&](size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(gen());
        return s;
    };
    // edited inserts 14 bytes at 5000, drops base bytes 105000 to 120000 and flips one bit further
    // on, so a small patch is expected.
    std::string base = noise(200000);
    std::string edited = base.substr(0, 5000) + "inserted bytes" + base.substr(5000, 100000) + base.substr(120000);
    edited[150000] ^= 1;
    // Also covered: identical inputs, empty old, empty new, unrelated data and a run longer than
    // one 32 KiB block.
    std::vector<std::pair<std::string, std::string>> pairs = {
        {base, edited}, {base, base}, {"", "all new"}, {"something old", ""}, {noise(3000), noise(4000)},
        {std::string(70000, 'a'), std::string(70000, 'a') + "b"},  // longer than one 32 KiB block
    };
    for (const auto& [old, nw] : pairs) {
        std::string patch = makePatch(old, nw);
        EXPECT_EQ(apply(old, patch, nw.size()), nw);
    }
    EXPECT_LT(makePatch(base, edited).size(), 2000u) << "a small edit gives a small difference";
}

TEST(UpdateFormat, InflaterGivesOutputHeldAfterTheInputEnds) {
    // Highly compressible data: the last input byte expands to far more than one read.
    for (size_t size : {size_t{1} << 16, size_t{3} << 20, (size_t{5} << 20) + 17}) {
        for (size_t readSize : {size_t{1}, size_t{4096}, size_t{1} << 15}) {
            std::string data(size, 'a');
            // One 'b' in the middle keeps the input from being a single run.
            data[size / 2] = 'b';
            StringSource in(deflateRaw(data));
            Inflater z(in, Wrapping::Raw);
            std::string out, buf(readSize, '\0');
            while (size_t got = z.read(buf.data(), buf.size())) out.append(buf.data(), got);
            EXPECT_EQ(out, data) << size << " read by " << readSize;
        }
    }
    // A stream cut short is still refused.
    std::string cut = deflateRaw(std::string(100000, 'x') + "end");
    // Keeps half of the deflated bytes, so the stream ends before its final block.
    cut.resize(cut.size() / 2);
    StringSource in(cut);
    EXPECT_THROW(inflateRaw(in, 1 << 20), Error);
}

TEST_F(Patch, DamagedDifferencesAreRefused) {
    const std::string old = "0123456789";
    // Trace: add 4 gives old bytes 0 to 3 plus zero diff bytes, "0123"; copy 2 takes "xy" from
    // extra; seek -2 moves the old position from 4 to 2; add 3 gives "234", nine bytes in all.
    EXPECT_EQ(apply(old, handMade({{4, 2, -2}, {3, 0, 0}}, std::string(7, '\0'), "xy"), 9), "0123xy234");
    struct Case {
        const char* name;
        std::string patch;
        uint64_t size;
    } cases[] = {
        {"adds past the size", handMade({{5, 0, 0}}, std::string(5, '\0'), ""), 4},
        {"copies past the size", handMade({{0, 5, 0}}, "", "abcde"), 4},
        {"falls short of the size", handMade({{2, 0, 0}}, std::string(2, '\0'), ""), 4},
        {"seeks beyond 2^40", handMade({{1, 0, (int64_t{1} << 40) + 5}, {1, 0, 0}}, std::string(2, '\0'), ""), 2},
        {"differences run out", handMade({{4, 0, 0}}, std::string(2, '\0'), ""), 4},
        {"extra bytes run out", handMade({{0, 4, 0}}, "", "ab"), 4},
        {"stream lengths past the data", [] {
             // The header claims 1000-byte control and diff streams, but nothing follows it.
             std::string p;
             putUvarint(p, 1);
             putUvarint(p, 1000);
             putUvarint(p, 1000);
             return p;
         }(), 1},
        {"not compressed", std::string("\x01\x03\x03" "abcdefghijkl", 15), 1},
    };
    // Each case must throw rather than return a wrong or short result.
    for (const auto& c : cases) EXPECT_THROW(apply(old, c.patch, c.size), Error) << c.name;
}

TEST_F(Patch, DeltaIndexChecks) {
    auto write = [&](const DeltaIndex& index, const std::string& data) {
        // A delta file: header, uvarint length of the deflated index, the index, then the data
        // section.
        std::string packed = deflateRaw(indexToJson(index).dump());
        std::string head(kDeltaHeader);
        putUvarint(head, packed.size());
        std::ofstream(dir / "d", std::ios::binary) << head << packed << data;
        return (dir / "d").string();
    };
    std::string hash(64, 'a');
    // A file entry with the given source, data length and a fixed hash.
    auto file = [&](std::string path, std::string from, uint64_t data) {
        DeltaEntry e;
        e.path = std::move(path);
        e.from = std::move(from);
        e.data = data;
        e.sha256 = hash;
        return e;
    };
    DeltaEntry dir1;
    dir1.path = "lib";
    dir1.dir = true;
    DeltaEntry link;
    link.path = "lib/up";
    link.link = "../../etc";

    // lib is a folder and lib/a takes all three data bytes, so this index is accepted.
    EXPECT_EQ(openDelta(write({"1", "2", {dir1, file("lib/a", "", 3)}}, "abc")).index.entries.size(), 2u);
    struct Case {
        const char* name;
        std::vector<DeltaEntry> entries;
        std::string data, error;
    } cases[] = {
        {"data left over", {file("a", "", 2)}, "abc", "do not fill"},
        {"data missing", {file("a", "", 4)}, "abc", "do not fill"},
        {"duplicate path", {file("a", "a", 0), file("a", "b", 0)}, "", "duplicate path \"a\""},
        {"climbing path", {file("../a", "a", 0)}, "", "invalid path \"../a\""},
        {"unclean path", {file("a//b", "a", 0)}, "", "invalid path"},
        {"source outside", {file("a", "../../etc/passwd", 0)}, "", "invalid source path"},
        {"no source", {file("a", "", 0)}, "", "has no source"},
        {"link outside", {dir1, link}, "", "delta update link \"lib/up\" points outside the app"},
    };
    // The data section must exactly fill the entries' data lengths, paths must be unique and
    // clean, a file without data needs a source inside the folder, and links are checked from
    // their own folder, where lib/up climbs two levels from lib.
    for (const auto& c : cases) {
        EXPECT_THAT([&] { openDelta(write({"1", "2", c.entries}, c.data)); },
                    ::testing::ThrowsMessage<Error>(::testing::HasSubstr(c.error)))
            << c.name;
    }
    // A file whose first line is not the expected header is refused outright.
    std::ofstream(dir / "d", std::ios::binary) << "pavu-delta 2\n";
    EXPECT_THAT([&] { openDelta((dir / "d").string()); }, ::testing::ThrowsMessage<Error>(::testing::StrEq("not a delta update")));
}

TEST(UpdateFormat, ManifestReading) {
    Manifest m = parseManifest(R"({"version":"1.2","url":"https://x/p.tar.gz","size":5,"signature":"c2ln",
        "deltas":[{"from":"1.1","url":"https://x/d","size":3,"signature":"cw=="}],"extra":true})");
    // Unknown keys such as "extra" are ignored, and a delta's "from" becomes its version.
    EXPECT_TRUE(m.complete());
    ASSERT_EQ(m.deltas.size(), 1u);
    EXPECT_EQ(m.deltas[0].version, "1.1");
    // Missing fields make a manifest incomplete rather than unreadable; a wrong type, a non-object
    // top level or non-JSON text throws.
    EXPECT_FALSE(parseManifest(R"({"version":"1.2","url":"https://x"})").complete());
    EXPECT_THROW(parseManifest(R"({"version":1.2})"), Error);
    EXPECT_THROW(parseManifest("[1]"), Error);
    EXPECT_THROW(parseManifest("<html>"), Error);
    // A feed that nests without end is refused like any unreadable manifest.
    std::string deep = R"({"version":"1.2","notes":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    // 200000 nested brackets are refused with the same message as any unreadable manifest.
    EXPECT_THAT([&] { parseManifest(deep); },
                ::testing::ThrowsMessage<Error>(::testing::StrEq("the manifest is not readable JSON")));
}

}  // namespace
