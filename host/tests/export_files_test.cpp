/*
 * Unit tests for the export file helpers: name cleaning, writing under a unique name, numbered
 * folder sets, the Windows device-name check, and StagedFiles, which writes into a hidden staging
 * folder and then publishes the set as a new folder or a single file. Each test works in its own
 * TempDir under the system temp directory, which is removed on exit. FileSizeLimit lowers
 * RLIMIT_FSIZE so a write fails partway. errorOf turns a thrown Error into its message, so
 * expected failures can be compared as strings.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "export/files.h"
#include "service/error.h"
#include "test_files.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

using pavu::test_files::readFile;

// Files may grow to `bytes` only while this lives: larger writes fail (EFBIG).
struct FileSizeLimit {
    // SIGXFSZ is ignored first, because otherwise going over the limit would kill the test process
    // instead of making the write fail with EFBIG. Only the soft limit is lowered, and the saved
    // limits come back in the destructor. The signal stays ignored afterwards.
    rlimit saved{};
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};

struct TempDir {
    fs::path path;
    TempDir() {
        // The name joins the pid and a per-process counter, so several TempDirs in one test, or in
        // parallel test processes, never share a path. The path is only cleared and not created,
        // so tests can check that the code under test makes missing folders itself.
        path = fs::temp_directory_path() / ("pavu-export-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    static inline int counter = 0;
};

// Returns an empty string when fn does not throw. Only Error is caught, so any other exception
// still fails the test.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Builds the path from the raw UTF-8 bytes through u8string, so non-ASCII names compare equal to
// the names written on disk.
fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

}  // namespace

// The cases expect the following. Path and reserved characters and NUL become '-'. Other control
// characters, C1 ones included, are dropped, while DEL stays. Leading and trailing dots,
// whitespace and dashes are trimmed. Each byte that is not valid UTF-8 becomes one three-byte
// replacement sequence. A name that ends up empty takes the fallback, here "FB".
TEST(SanitizeEntryName, ReplacesDropsAndTrims) {
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"a/b:c*.png", "a-b-c-.png"},
        {"..report.png", "report.png"},
        {"", "FB"},
        {"...", "FB"},
        {" \t\r\n ", "FB"},
        {"-.- -", "FB"},
        {"x\"y<z>w?v\\u|t", "x-y-z-w-v-u-t"},
        {std::string("nul\0byte", 8), "nul-byte"},
        {"tab\there\nand\x01" "ctl\x7f", "tabhereandctl\x7f"},
        {" 周报 · 第 3 期. ", "周报 · 第 3 期"},
        {"bad\xff" "byte\xe4\xb8", "bad\xEF\xBF\xBD" "byte\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is invalid
        {"emoji 🎨.png", "emoji 🎨.png"},
        {"-a-", "a"},
        {"csi\xC2\x9B" "2J\xC2\x85next\xC2\xA0nbsp", "csi2Jnext\xC2\xA0nbsp"},  // C1 controls go, U+00A0 stays
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeEntryName(c.name, "FB"), c.expected) << c.name;
}

// A second save under the same requested name gets "-2" inserted before the extension, and neither
// file's content is overwritten.
TEST(WriteUniqueFile, NamesNeverOverwrite) {
    TempDir d;
    fs::path folder = d.path / "deep" / "folder";
    std::string first = writeUniqueFile(folder.string(), "a/b:c*.png", "one");
    std::string second = writeUniqueFile(folder.string(), "a/b:c*.png", "two");
    EXPECT_EQ(first, (folder / "a-b-c-.png").string());
    EXPECT_EQ(second, (folder / "a-b-c--2.png").string());
    EXPECT_EQ(readFile(first), "one");
    EXPECT_EQ(readFile(second), "two");
    struct stat st{};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    // umask(umask(0)) reads the current mask by setting it to 0 and putting the old value back at
    // once. The file must have mode 0644 minus that mask.
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~umask(umask(0)));

    EXPECT_EQ(writeUniqueFile(folder.string(), "..report.png", "r"), (folder / "report.png").string());
}

TEST(WriteUniqueFile, FallbackNameAndNumberingWithoutExtension) {
    TempDir d;
    std::vector<std::string> names;
    // Empty, all-dot and all-space names all take the fallback Pavu海报.png and are numbered from
    // -2. A name without an extension gets the number at its end. Only the last dot starts the
    // extension, so v1.2.png becomes v1.2-2.png.
    for (const char* n : {"", "....", "   "}) names.push_back(fs::path(writeUniqueFile(d.path.string(), n, "x")).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"Pavu海报.png", "Pavu海报-2.png", "Pavu海报-3.png"}));
    writeUniqueFile(d.path.string(), "notes", "1");
    EXPECT_EQ(fs::path(writeUniqueFile(d.path.string(), "notes", "2")).filename(), "notes-2");
    writeUniqueFile(d.path.string(), "v1.2.png", "1");
    EXPECT_EQ(fs::path(writeUniqueFile(d.path.string(), "v1.2.png", "2")).filename(), "v1.2-2.png");
}

// X.png and X-2 through X-1000 are all taken, so the numbering gives up after -1000 and throws,
// and the existing file stays empty.
TEST(WriteUniqueFile, ThousandTakenNamesFail) {
    TempDir d;
    fs::create_directories(d.path);
    std::ofstream(d.path / "X.png") << "";
    for (int k = 2; k <= 1000; k++) std::ofstream(d.path / ("X-" + std::to_string(k) + ".png")) << "";
    EXPECT_EQ(errorOf([&] { writeUniqueFile(d.path.string(), "X.png", "new"); }), "无法生成唯一文件名，请清理导出目录后重试");
    EXPECT_EQ(readFile(d.path / "X.png"), "");
    // A folder in the way counts as taken too.
    fs::remove(d.path / "X-1000.png");
    // A directory under the name X-1000.png blocks that name just as a file would.
    fs::create_directory(d.path / "X-1000.png");
    EXPECT_EQ(errorOf([&] { writeUniqueFile(d.path.string(), "X.png", "new"); }), "无法生成唯一文件名，请清理导出目录后重试");
}

// Eight threads claim same.png at once. The test expects eight distinct paths, each holding its
// own thread's content, so picking a name and creating the file must not let two threads end up on
// the same file.
TEST(WriteUniqueFile, ConcurrentSavesOfOneNameGetDifferentFiles) {
    TempDir d;
    std::vector<std::string> paths(8);
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int i = 0; i < 8; i++)
        threads.emplace_back([&, i] { paths[i] = writeUniqueFile(d.path.string(), "same.png", std::to_string(i)); });
    for (auto& t : threads) t.join();
    std::set<std::string> unique(paths.begin(), paths.end());
    EXPECT_EQ(unique.size(), 8u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(readFile(paths[i]), std::to_string(i));
}

TEST(WriteFolderFiles, NumberedFoldersAndPosterNames) {
    TempDir d;
    fs::create_directories(d.path);
    // An empty list throws before anything is created in the target.
    EXPECT_EQ(errorOf([&] { writeFolderFiles(d.path.string(), "周报", {}); }), "没有可导出的图片");
    EXPECT_TRUE(fs::is_empty(d.path));

    // Of 100 unnamed files, the file at index i becomes poster-NN, padded to at least two digits
    // (poster-01, poster-10, poster-100). File 3 has a name, so it keeps its cleaned name
    // cover-1.png and poster-03 never exists. A second set with the same folder name goes to 周报-2.
    std::vector<FolderFile> files(100);
    for (size_t i = 0; i < files.size(); i++) files[i].data = "img" + std::to_string(i + 1);
    files[2].name = "cover:1.png";
    std::string first = writeFolderFiles(d.path.string(), "周报", files);
    std::string second = writeFolderFiles(d.path.string(), "周报", {{"", "x"}});
    EXPECT_EQ(first, (d.path / u8("周报")).string());
    EXPECT_EQ(second, (d.path / u8("周报-2")).string());
    EXPECT_EQ(readFile(fs::path(first) / "poster-01.png"), "img1");
    EXPECT_EQ(readFile(fs::path(first) / "cover-1.png"), "img3");
    EXPECT_FALSE(fs::exists(fs::path(first) / "poster-03.png"));
    EXPECT_EQ(readFile(fs::path(first) / "poster-10.png"), "img10");
    EXPECT_EQ(readFile(fs::path(first) / "poster-100.png"), "img100");
    EXPECT_EQ(std::distance(fs::directory_iterator(first), fs::directory_iterator()), 100);
    EXPECT_EQ(readFile(fs::path(second) / "poster-01.png"), "x");
}

TEST(WriteFolderFiles, SameNamesReplaceAndAFailureKeepsWhatWasWritten) {
    TempDir d;
    fs::create_directories(d.path);
    // Within one set a repeated entry name replaces the earlier file, so a.png holds the second
    // content.
    std::string folder = writeFolderFiles(d.path.string(), "set", {{"a.png", "first"}, {"a.png", "second"}});
    EXPECT_EQ(readFile(fs::path(folder) / "a.png"), "second");

    std::string err;
    {
        // With a 1000-byte limit, the 2000-byte file fails. ok.png, written before it, stays in
        // set-2, and c.png after it is never written.
        FileSizeLimit limit(1000);
        err = errorOf([&] {
            writeFolderFiles(d.path.string(), "set", {{"ok.png", "1"}, {"big.png", std::string(2000, 'x')}, {"c.png", "3"}});
        });
    }
    EXPECT_NE(err.find("写入文件失败"), std::string::npos) << err;
    EXPECT_EQ(readFile(d.path / "set-2" / "ok.png"), "1");
    EXPECT_FALSE(fs::exists(d.path / "set-2" / "c.png"));
}

TEST(WriteFolderFiles, ThousandTakenFoldersFail) {
    TempDir d;
    fs::create_directories(d.path / "S");
    for (int k = 2; k <= 1000; k++) fs::create_directory(d.path / ("S-" + std::to_string(k)));
    // S and S-2 through S-1000 are taken, so folder creation fails and nothing is put into the
    // existing S.
    EXPECT_EQ(errorOf([&] { writeFolderFiles(d.path.string(), "S", {{"", "x"}}); }), "无法创建导出文件夹，请更换目录后重试");
    EXPECT_TRUE(fs::is_empty(d.path / "S"));
}

TEST(WriteUniqueFile, NamesOfTheGreatestLengthGetShortenedTwins) {
    TempDir d;
    fs::create_directories(d.path);
    // Every name is exactly 255 bytes, the usual file-name limit. A twin keeps at least 247 stem
    // bytes, and the clean round trip checks that no UTF-8 character was cut. For example, 251 'a'
    // plus .png gives a twin of 249 'a' plus "-2.png", which is 255 bytes. For 245 'b' plus two
    // 3-byte characters, cutting to 249 bytes would split the second character, so the stem drops
    // to 248 bytes.
    struct Case {
        std::string stem, ext;
    } cases[] = {
        {std::string(251, 'a'), ".png"},
        {std::string(245, 'b') + "海海", ".png"},  // the cut may not split a character
        {std::string(255, 'c'), ""},
    };
    for (const auto& c : cases) {
        const std::string name = c.stem + c.ext;
        ASSERT_EQ(name.size(), 255u);
        EXPECT_EQ(fs::path(writeUniqueFile(d.path.string(), name, "1")).filename().string(), name);
        for (int k : {2, 3}) {
            std::string twin = fs::path(writeUniqueFile(d.path.string(), name, std::to_string(k))).filename().string();
            std::string suffix = "-" + std::to_string(k) + c.ext;
            EXPECT_LE(twin.size(), 255u) << twin;
            ASSERT_TRUE(twin.ends_with(suffix)) << twin;
            std::string stem = twin.substr(0, twin.size() - suffix.size());
            EXPECT_TRUE(c.stem.starts_with(stem)) << twin;
            EXPECT_GE(stem.size(), 247u) << twin;
            EXPECT_EQ(sanitizeEntryName(stem, ""), stem) << "split character in " << twin;
            EXPECT_EQ(readFile(d.path / twin), std::to_string(k));
        }
    }
    // Folder sets too.
    const std::string folder(255, 'f');
    // For folders the same trimming applies: 255 'f' becomes 253 'f' plus "-2".
    writeFolderFiles(d.path.string(), folder, {{"", "x"}});
    EXPECT_EQ(fs::path(writeFolderFiles(d.path.string(), folder, {{"", "y"}})).filename().string(),
              std::string(253, 'f') + "-2");
}

TEST(WriteUniqueFile, NamesTooLongAreShortenedFromTheFirstSave) {
    TempDir d;
    fs::create_directories(d.path);
    // Three ASCII bytes plus 100 three-byte characters make a 303-byte stem, so the name must be
    // shortened even on its first save, with no conflict.
    const std::string stem = std::string(3, 'x') + [] {
        std::string s;
        for (int i = 0; i < 100; i++) s += "海";  // 300 bytes
        return s;
    }();
    // Checks a written name: at most 255 bytes, whole characters, the wished start and end.
    auto fits = [&](const std::string& path, const std::string& end) {
        std::string name = fs::path(path).filename().string();
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_GE(name.size(), 250u) << name;
        EXPECT_TRUE(name.ends_with(end)) << name;
        std::string kept = name.substr(0, name.size() - end.size());
        EXPECT_TRUE(stem.starts_with(kept)) << name;
        EXPECT_EQ(sanitizeEntryName(kept, ""), kept) << "split character in " << name;
    };
    fits(writeUniqueFile(d.path.string(), stem + ".png", "1"), ".png");
    fits(writeUniqueFile(d.path.string(), stem + ".png", "2"), "-2.png");
    fits(writeFolderFiles(d.path.string(), stem, {{stem + ".webp", "a"}}), "");
    fits(writeFolderFiles(d.path.string(), stem, {{"", "b"}}), "-2");
    for (const auto& e : fs::directory_iterator(d.path))
        if (e.is_directory())
            for (const auto& f : fs::directory_iterator(e.path())) EXPECT_LE(f.path().filename().string().size(), 255u);

    // StagedFiles shortens the same way, whether it publishes a folder or a single file.
    TempDir staged;
    {
        StagedFiles set(staged.path.string());
        set.add(stem + ".png", "c");
        fits(set.publishFolder(stem), "");
    }
    {
        StagedFiles one(staged.path.string());
        one.add(stem + ".png", "d");
        fits(one.publishFile(), ".png");
    }
}

TEST(WindowsNames, DeviceNamesWithAnyExtensionAndCase) {
    // Names match in any case, and also with an extension, a trailing space before it, or the
    // CONIN$/CONOUT$ forms.
    for (const char* name : {"CON", "con", "Nul.png", "aux.tar.gz", "PRN ", "COM1", "com9.webp", "LPT3.jpg",
                             "COM\xC2\xB9.png", "conin$", "CONOUT$.txt", "NUL .png"})
        EXPECT_TRUE(isWindowsDeviceName(name)) << name;
    // Near misses such as COM0, COM10, a bare LPT, a prefix or suffix, a leading dot, or an empty
    // name do not match.
    for (const char* name : {"CONSOLE", "icon.png", "COM0", "COM10", "LPT", "nul-2.png", "_CON.png", "报告 CON", ".con",
                             "", "COM1x"})
        EXPECT_FALSE(isWindowsDeviceName(name)) << name;
}

// Everything in `dir`, hidden entries included.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST(StagedFiles, NothingAppearsBeforePublishingAndNothingStaysWithout) {
    TempDir d;
    {
        // Before publishing, the target folder holds only the hidden staging folder. After a
        // failed add, the set is dropped when the unpublished StagedFiles is destroyed, which
        // leaves the target empty.
        StagedFiles staged((d.path / "a" / "b").string());
        staged.add("01.png", "one");
        EXPECT_EQ(entries(d.path / "a" / "b").size(), 1u);  // the hidden staging folder only
        EXPECT_FALSE(fs::exists(d.path / "a" / "b" / "01.png"));
        // a failure on the way: the set is dropped whole
        FileSizeLimit limit(1000);
        EXPECT_NE(errorOf([&] { staged.add("02.png", std::string(2000, 'x')); }).find("写入文件失败"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(d.path / "a" / "b"));
}

TEST(StagedFiles, PublishedAsANewFolderOrFileNeverOverAnExistingOne) {
    TempDir d;
    // An existing folder, even an empty one, and an existing file are never replaced.
    // publishFolder and publishFile take the next free "-2" name instead.
    fs::create_directories(d.path / u8("周报"));  // empty, and still not replaced
    std::ofstream(d.path / "card.png") << "old";

    StagedFiles set(d.path.string());
    set.add("01-封面.png", "a");
    set.add("", "b");
    // names() reports the final names. The empty name became poster-02 from its position as the
    // second entry.
    EXPECT_EQ(set.names(), (std::vector<std::string>{"01-封面.png", "poster-02.png"}));
    std::string folder = set.publishFolder("周报");
    EXPECT_EQ(folder, (d.path / u8("周报-2")).string());
    EXPECT_EQ(readFile(fs::path(folder) / u8("01-封面.png")), "a");
    EXPECT_EQ(readFile(fs::path(folder) / "poster-02.png"), "b");
    EXPECT_TRUE(fs::is_empty(d.path / u8("周报")));

    StagedFiles one(d.path.string());
    one.add("card.png", "new");
    EXPECT_EQ(one.publishFile(), (d.path / "card-2.png").string());
    EXPECT_EQ(readFile(d.path / "card.png"), "old");
    EXPECT_EQ(readFile(d.path / "card-2.png"), "new");

    StagedFiles none(d.path.string());
    // Publishing a set with nothing added throws.
    EXPECT_EQ(errorOf([&] { none.publishFolder("x"); }), "没有可导出的图片");
}
