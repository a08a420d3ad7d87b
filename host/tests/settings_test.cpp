/*
 * Tests the settings record: normalizeSettings, the JSON conversion in both directions, and
 * loading and saving the file in the folder named by PAVU_HOME. The fixture gives each test its
 * own folder and reads and writes settings.json as raw bytes, so damaged content can be planted
 * and the stored text checked. The file tests check that a save goes through settings.json.tmp and
 * leaves the file at mode 0600, that a damaged file is kept as .bak, .bak-2 and so on before it is
 * replaced, and that loading keeps every value it can read. They also check the size limits on
 * what is saved and read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "service/error.h"
#include "settings/settings.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name separate the folders; setenv makes loadSettings and
        // saveSettings use this one.
        dir_ = fs::temp_directory_path() / ("pavu-settings-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("PAVU_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("PAVU_HOME");
        fs::remove_all(dir_);
    }
    fs::path file() const { return dir_ / "settings.json"; }
    // Binary mode keeps the bytes, invalid UTF-8 included, exactly as given.
    void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream b;
        b << in.rdbuf();
        return b.str();
    }
    fs::path dir_;
};

}  // namespace

// A blank shortcut falls back to the default; dockMode is trimmed and lowercased; proxy, exportDir
// and activeProvider are trimmed, the proxy's trailing newline included. Both update flags default
// to true.
TEST(SettingsNormalize, FieldRules) {
    Settings s;
    s.shortcut = "  \t ";
    s.dockMode = "  ALWAYS ";
    s.proxy = "  socks5://127.0.0.1:1080 \n";
    s.exportDir = " /tmp/x ";
    s.activeProvider = " deepseek ";
    Settings n = normalizeSettings(s);
    EXPECT_EQ(n.shortcut, "Alt+CmdOrCtrl+P");
    EXPECT_EQ(n.dockMode, "always");
    EXPECT_EQ(n.proxy, "socks5://127.0.0.1:1080");
    EXPECT_EQ(n.exportDir, "/tmp/x");
    EXPECT_EQ(n.activeProvider, "deepseek");
    EXPECT_EQ(n.autoCheckUpdate, true);
    EXPECT_EQ(n.autoDownloadUpdate, true);

    s.shortcut = " Ctrl+Shift+K ";  // kept exactly, blanks and all
    s.autoCheckUpdate = false;
    n = normalizeSettings(s);
    EXPECT_EQ(n.shortcut, " Ctrl+Shift+K ");
    EXPECT_EQ(n.autoCheckUpdate, false);

    // After trimming and lowercasing, only "never" and "always" are kept; anything else, "Dock"
    // and the empty string included, becomes "auto".
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"never", "never"}, {" Never ", "never"}, {"always", "always"}, {"Dock", "auto"}, {"", "auto"}, {"auto", "auto"}})
        EXPECT_EQ(normalizeDockMode(in), out) << in;
}

// The key order is fixed, not alphabetical, while provider names come out sorted (alpha before
// zeta). Empty or unset fields are left out of the default record, but both update flags are
// always written, false as well as true.
TEST(SettingsJson, KeyOrderAndOmission) {
    Settings s = defaultSettings();
    EXPECT_EQ(settingsToJson(s).dump(),
              R"({"shortcut":"Alt+CmdOrCtrl+P","dockMode":"auto","autoCheckUpdate":true,"autoDownloadUpdate":true})");
    s.autoCheckUpdate = false;
    s.autoRevealExport = true;
    s.exportDir = "/e";
    s.modelChosen = true;
    s.activeModel = "m";
    s.activeProvider = "p";
    s.providers["zeta"] = Json{{"model", "z"}};
    s.providers["alpha"] = Json{{"model", "a"}};
    s.proxy = "http://p";
    EXPECT_EQ(settingsToJson(s).dump(),
              R"({"shortcut":"Alt+CmdOrCtrl+P","dockMode":"auto","activeProvider":"p","activeModel":"m","modelChosen":true,)"
              R"("providers":{"alpha":{"model":"a"},"zeta":{"model":"z"}},"proxy":"http://p","autoCheckUpdate":false,)"
              R"("autoDownloadUpdate":true,"exportDir":"/e","autoRevealExport":true})");
}

// Keys match whatever their case, unknown keys are dropped, and a value of the wrong type ("yes"
// for a flag, 42 for exportDir) leaves the base value in place.
TEST(SettingsJson, ReadingIgnoresCaseUnknownKeysAndWrongTypes) {
    Json j = Json::parse(R"({"SHORTCUT":"Ctrl+K","DockMode":"never","unknown":1,"autoCheckUpdate":"yes",)"
                         R"("modelchosen":true,"Providers":{"a":{"x":1}},"exportDir":42})");
    Settings s = settingsFromJson(j, defaultSettings());
    EXPECT_EQ(s.shortcut, "Ctrl+K");
    EXPECT_EQ(s.dockMode, "never");
    EXPECT_EQ(s.autoCheckUpdate, true);  // wrong type keeps the default
    EXPECT_TRUE(s.modelChosen);
    ASSERT_EQ(s.providers.count("a"), 1u);
    EXPECT_EQ(s.providers["a"]["x"], 1);
    EXPECT_EQ(s.exportDir, "");
}

// Whole minutes from 0 to 1440 are kept and 2.6 rounds to 3; a negative, too large, string or null
// value becomes 5. The value 5 is not written, 0 is.
TEST(SettingsJson, DiscardDelayIsNormalisedAndWrittenOnlyWhenNotTheDefault) {
    for (auto [in, out] : std::vector<std::pair<const char*, int>>{
             {"0", 0}, {"1", 1}, {"30", 30}, {"1440", 1440}, {"2.6", 3}, {"-1", 5}, {"1441", 5}, {"1e300", 5}, {"\"15\"", 5}, {"null", 5}}) {
        Settings s = normalizeSettings(settingsFromJson(Json::parse(std::string(R"({"discardAfterMinutes":)") + in + "}"), defaultSettings()));
        EXPECT_EQ(s.discardAfterMinutes, out) << in;
    }
    Settings s = defaultSettings();
    EXPECT_FALSE(settingsToJson(s).contains("discardAfterMinutes"));
    s.discardAfterMinutes = 0;
    EXPECT_EQ(settingsToJson(s)["discardAfterMinutes"], 0);
    s.discardAfterMinutes = -7;  // a record from the page is normalised before it is stored
    EXPECT_EQ(normalizeSettings(s).discardAfterMinutes, 5);
}

// Loading a missing file returns defaults without creating it. The first save writes
// pretty-printed JSON with two-space indents and no trailing newline, at mode 0600, and leaves no
// .tmp behind.
TEST_F(SettingsFile, MissingFileGivesDefaultsAndFirstSaveCreatesIt) {
    Settings s = loadSettings();
    EXPECT_EQ(settingsToJson(s), settingsToJson(defaultSettings()));
    EXPECT_FALSE(fs::exists(file()));
    saveSettings(s);
    EXPECT_EQ(read(),
              "{\n  \"shortcut\": \"Alt+CmdOrCtrl+P\",\n  \"dockMode\": \"auto\",\n  \"autoCheckUpdate\": true,\n"
              "  \"autoDownloadUpdate\": true\n}");
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
}

TEST_F(SettingsFile, StoredValuesAreNormalisedOnLoad) {
    // Load normalises what it reads: the blank shortcut becomes the default, "Dock" becomes
    // "auto", and the proxy is trimmed.
    write(R"({"shortcut":"   ","dockMode":"Dock","autoCheckUpdate":false,"proxy":" http://x "})");
    Settings s = loadSettings();
    EXPECT_EQ(s.shortcut, "Alt+CmdOrCtrl+P");
    EXPECT_EQ(s.dockMode, "auto");
    EXPECT_EQ(s.autoCheckUpdate, false);
    EXPECT_EQ(s.autoDownloadUpdate, true);
    EXPECT_EQ(s.proxy, "http://x");
    saveSettings(s);
    EXPECT_NE(read().find("\"autoCheckUpdate\": false"), std::string::npos);  // false is never dropped
    EXPECT_EQ(loadSettings().autoCheckUpdate, false);

    write(R"({"shortcut":" Ctrl+Alt+K "})");
    // A shortcut with surrounding blanks is loaded unchanged.
    EXPECT_EQ(loadSettings().shortcut, " Ctrl+Alt+K ");
}

TEST_F(SettingsFile, DamagedFileLoadsDefaultsAndIsRewrittenOnSave) {
    // Each damaged text, a non-object array and an empty file included, loads as defaults, and the
    // next save writes a complete readable file.
    for (std::string damaged : {"not json", "{\"shortcut\": \"Ctrl+", "[1,2]", ""}) {
        write(damaged);
        Settings s = loadSettings();
        EXPECT_EQ(s.shortcut, "Alt+CmdOrCtrl+P") << damaged;
        s.exportDir = "/exports";
        saveSettings(s);
        Json j = Json::parse(read());
        EXPECT_EQ(j["exportDir"], "/exports");
        EXPECT_EQ(loadSettings().exportDir, "/exports");
    }
}

TEST_F(SettingsFile, FailedWriteIsReportedAndLeavesTheFileAlone) {
    write(R"({"shortcut":"Ctrl+K"})");
    // With a folder at the temporary path, the save throws an Error naming that path, and
    // settings.json keeps its earlier text.
    fs::create_directory(dir_ / "settings.json.tmp");  // the temporary file cannot be opened
    Settings s = loadSettings();
    s.shortcut = "Ctrl+J";
    try {
        saveSettings(s);
        FAIL() << "save succeeded";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("settings.json.tmp"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read(), R"({"shortcut":"Ctrl+K"})");
}

// PAVU_HOME points below a regular file: settingsPath() is empty, loading gives defaults, and a
// save throws "cannot create <home>: Not a directory" and stores nothing.
TEST_F(SettingsFile, AFolderThatCannotBeCreatedGivesDefaultsAndFailedSaves) {
    std::ofstream(dir_ / "plain") << "x";
    const fs::path home = dir_ / "plain" / "sub";
    ::setenv("PAVU_HOME", home.c_str(), 1);
    EXPECT_EQ(settingsPath(), "");
    Settings s = loadSettings();
    s.exportDir = "/x";
    try {
        saveSettings(s);
        ADD_FAILURE() << "the save reported success";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot create " + home.string() + ": Not a directory");
    }
    EXPECT_EQ(loadSettings().exportDir, "");
}

TEST_F(SettingsFile, ExportFolderMustBeAnAbsoluteLocalPath) {
    Settings s = defaultSettings();
    s.exportDir = "/exports";
    saveSettings(s);
    // Relative paths, "~", a file URL, "./" and a bare "C:" are all refused with a fixed message
    // followed by the value, and the stored "/exports" stays.
    for (const char* dir : {"relative/dir", "~/Pictures", "file:///tmp/x", "./here", "C:"}) {
        SCOPED_TRACE(dir);
        s.exportDir = dir;
        try {
            saveSettings(s);
            ADD_FAILURE() << "saved";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("导出文件夹只能是本机文件夹的完整路径：") + dir);
        }
        EXPECT_EQ(loadSettings().exportDir, "/exports");
        // A stored one (written by hand or by an older version) is dropped when read.
        write(Json{{"exportDir", dir}, {"proxy", "http://p"}}.dump());
        EXPECT_EQ(loadSettings().exportDir, "");
        EXPECT_EQ(loadSettings().proxy, "http://p");
        // The sound file is restored for the next value.
        write(R"({"exportDir":"/exports"})");
    }
}

// Two threads save 200-provider and 150-provider records 50 times each while this thread loads 200
// times. Every load must see one whole record.
TEST_F(SettingsFile, ConcurrentSavesAndLoadsNeverSeeAPartialFile) {
    auto withProviders = [](int n) {
        Settings s = defaultSettings();
        for (int i = 0; i < n; ++i) s.providers["p" + std::to_string(i)] = Json{{"baseURL", std::string(100, 'x')}};
        return s;
    };
    const Settings big = withProviders(200), small = withProviders(150);
    saveSettings(big);
    std::atomic<bool> bad{false};
    // Two writers of different sizes: neither may ever leave a mixed or partial file.
    auto writer = [&](const Settings& base, const std::string& prefix) {
        return std::thread([&base, prefix] {
            for (int i = 0; i < 50; ++i) {
                Settings s = base;
                s.exportDir = prefix + std::to_string(i);
                saveSettings(s);
            }
        });
    };
    std::thread a = writer(big, "/a"), b = writer(small, "/b");
    for (int i = 0; i < 200; ++i) {
        size_t n = loadSettings().providers.size();
        // Any other count means a mixed or partial read; a file that failed to parse would load
        // defaults with 0 providers.
        if (n != 200 && n != 150) bad = true;
    }
    a.join();
    b.join();
    EXPECT_FALSE(bad);
    Settings last = loadSettings();
    // Which writer finishes last is not fixed, so the last save of either one is accepted.
    EXPECT_TRUE((last.exportDir == "/a49" && last.providers.size() == 200) ||
                (last.exportDir == "/b49" && last.providers.size() == 150))
        << last.exportDir << " " << last.providers.size();
}

TEST_F(SettingsFile, DamagedValuesAreLeftOutAndEveryReadableValueKept) {
    // The deep case nests 200,000 levels.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    struct Case {
        std::string name, damaged;
    } cases[] = {
        {"invalid UTF-8 byte", "\"/a\xFF" "b\""},
        {"truncated UTF-8 sequence", "\"/a\xE4\xB8\""},
        {"overlong encoding", "\"/\xC0\xAF\""},
        {"lone high surrogate", R"("/a\ud800")"},
        {"lone low surrogate", R"("\udc00/b")"},
        {"raw control character", "\"/a\x01\""},
        {"nested far too deep", deep},
    };
    // Each damaged value is planted twice, as a provider's model and as exportDir. Loading drops
    // both: exportDir falls back to "", and everything else is kept.
    for (const auto& c : cases) {
        write(R"({"shortcut":"Ctrl+K","providers":{"good":{"model":"m"},"bad":{"model":)" + c.damaged +
              R"(}},"exportDir":)" + c.damaged + R"(,"proxy":"http://p"})");
        Settings s = loadSettings();
        EXPECT_EQ(s.shortcut, "Ctrl+K") << c.name;
        EXPECT_EQ(s.proxy, "http://p") << c.name;
        EXPECT_EQ(s.exportDir, "") << c.name;
        ASSERT_EQ(s.providers.count("good"), 1u) << c.name;
        EXPECT_EQ(s.providers["good"]["model"], "m") << c.name;
        // The "bad" provider lost its only member, so it remains as an empty object.
        EXPECT_EQ(s.providers["bad"], Json::object()) << c.name;
    }
    // A damaged key takes its value with it.
    write("{\"providers\":{\"b\xFF\":{\"model\":\"x\"},\"ok\":{}},\"dockMode\":\"never\"}");
    Settings s = loadSettings();
    EXPECT_EQ(s.dockMode, "never");
    EXPECT_EQ(s.providers.size(), 1u);
    EXPECT_EQ(s.providers.count("ok"), 1u);
    // Valid escapes and characters are not damage.
    write(R"({"exportDir":"/\ud83d\ude00/\u4e2d\n/文"})");
    EXPECT_EQ(loadSettings().exportDir, "/\xF0\x9F\x98\x80/中\n/文");
}

// Each case damages one value or cuts the file; fields a case does not list expect the whole
// file's values. Traced: NaN for dockMode leaves it "auto" and keeps the rest; a cut in the last
// value loses only exportDir; a cut just after "m" loses provider "a", the proxy and exportDir.
TEST_F(SettingsFile, OneUnreadableValueOrACutFileLosesOnlyWhatCannotBeRead) {
    const std::string whole = R"({"shortcut":"Ctrl+K","dockMode":"never","providers":{"a":{"model":"m","temperature":0.5}},)"
                              R"("proxy":"http://p","exportDir":"/e"})";
    struct Case {
        std::string name, text;
        std::string shortcut = "Ctrl+K", dockMode = "never", proxy = "http://p", exportDir = "/e";
        bool provider = true;
    } cases[] = {
        {"whole", whole},
        {"a number too large", R"({"shortcut":"Ctrl+K","dockMode":"never","providers":{"a":{"model":"m","temperature":1e999}},)"
                               R"("proxy":"http://p","exportDir":"/e"})"},
        {"NaN", R"({"shortcut":"Ctrl+K","dockMode":NaN,"providers":{"a":{"model":"m"}},"proxy":"http://p","exportDir":"/e"})",
         "Ctrl+K", "auto"},
        {"a leading zero", R"({"shortcut":"Ctrl+K","dockMode":"never","providers":{"a":{"model":"m","temperature":01}},)"
                           R"("proxy":"http://p","exportDir":"/e"})"},
        {"a bare point", R"({"shortcut":"Ctrl+K","dockMode":"never","autoCheckUpdate":1.,"proxy":"http://p","exportDir":"/e",)"
                         R"("providers":{"a":{}}})"},
        {"a broken literal", R"({"shortcut":"Ctrl+K","dockMode":"never","modelChosen":tru,"providers":{"a":{}},)"
                             R"("proxy":"http://p","exportDir":"/e"})"},
        {"cut in the last value", whole.substr(0, whole.size() - 5), "Ctrl+K", "never", "http://p", ""},
        {"cut inside the providers", whole.substr(0, whole.find("\"m\",") + 4), "Ctrl+K", "never", "", "", false},
        {"a stray character", R"({"shortcut":"Ctrl+K","dockMode":"never",="x","providers":{"a":{}},"proxy":"http://p","exportDir":"/e"})"},
    };
    for (const auto& c : cases) {
        write(c.text);
        Settings s = loadSettings();
        EXPECT_EQ(s.shortcut, c.shortcut) << c.name;
        EXPECT_EQ(s.dockMode, c.dockMode) << c.name;
        EXPECT_EQ(s.proxy, c.proxy) << c.name;
        EXPECT_EQ(s.exportDir, c.exportDir) << c.name;
        EXPECT_EQ(s.providers.count("a"), c.provider ? 1u : 0u) << c.name;
        // In every case autoCheckUpdate stays true; in the bare-point case "1." cannot be read, so
        // the default holds.
        EXPECT_EQ(s.autoCheckUpdate, true) << c.name;
    }
}

// The damaged file is copied to .bak before the rewrite. A sound file makes no copy, a later
// damaged file goes to .bak-2 without replacing .bak, and a whitespace-only file makes no copy.
TEST_F(SettingsFile, ADamagedFileIsKeptBesideTheSettingsBeforeItIsRewritten) {
    const std::string first = "{\"shortcut\":\"Ctrl+K\",\"exportDir\":\"/a\xFF\"}";
    write(first);
    Settings s = loadSettings();
    EXPECT_EQ(s.shortcut, "Ctrl+K");
    s.proxy = "http://p";
    saveSettings(s);
    std::ifstream bak(dir_ / "settings.json.bak", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bak), {}), first);
    EXPECT_EQ(loadSettings().proxy, "http://p");

    // The rewritten file is sound: the next save keeps no copy.
    saveSettings(s);
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bak-2"));

    // A second damage never replaces the first copy.
    write("not json");
    saveSettings(s);
    std::ifstream bak2(dir_ / "settings.json.bak-2", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bak2), {}), "not json");

    // Nothing to lose in an empty file.
    write("  \n");
    saveSettings(s);
    EXPECT_FALSE(fs::exists(dir_ / "settings.json.bak-3"));
}

TEST_F(SettingsFile, AHugeFileIsNotReadAndIsKept) {
    // The 8 MiB file is over the size that loading reads, so none of it is read and defaults load;
    // the save keeps it whole as .bak and writes a small new file.
    std::string huge = R"({"shortcut":"Ctrl+K","pad":")" + std::string(8u << 20, 'x') + "\"}";
    write(huge);
    Settings s = loadSettings();
    EXPECT_EQ(s.shortcut, "Alt+CmdOrCtrl+P");  // not read at all
    saveSettings(s);
    EXPECT_EQ(fs::file_size(dir_ / "settings.json.bak"), huge.size());
    EXPECT_LT(fs::file_size(file()), 1000u);
}

TEST_F(SettingsFile, WhatIsSavedCanBeLoadedAgain) {
    // A service that lists 80,000 models: the list is bounded, the save goes through.
    Settings s = loadSettings();
    Json models = Json::array();
    for (int i = 0; i < 80'000; i++) models.push_back("vendor/model-with-a-long-name-" + std::to_string(i));
    s.providers["relay"] = Json{{"model", "m"}, {"models", models}};
    s.exportDir = "/exports";
    saveSettings(s);
    Settings back = loadSettings();
    EXPECT_EQ(back.exportDir, "/exports");
    ASSERT_EQ(back.providers["relay"]["models"].size(), 500u);
    EXPECT_EQ(back.providers["relay"]["models"][499], "vendor/model-with-a-long-name-499");

    // Bounded when read, too.
    write(R"({"providers":{"relay":{"models":)" + Json(models.begin(), models.begin() + 1000).dump() + "}}}");
    EXPECT_EQ(loadSettings().providers["relay"]["models"].size(), 500u);

    // A record too large to be read back is refused, and the file stays as it was.
    saveSettings(back);
    const std::string before = read();
    // A 2 MiB proxy makes the record larger than the 1 MB that loading reads, so the save throws a
    // fixed message and the file keeps its earlier text.
    back.proxy = std::string(2u << 20, 'x');
    try {
        saveSettings(back);
        FAIL() << "saved a record larger than loading reads";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "设置内容过大（超过 1 MB），未能保存");
    }
    EXPECT_EQ(read(), before);
}

TEST_F(SettingsFile, SavingNeverWritesThroughALink) {
    // With settings.json.tmp as a link to another file, the save leaves that file's "keep"
    // untouched, writes settings.json as a regular file, and leaves no link at the temporary path.
    std::ofstream(dir_ / "victim.txt") << "keep";
    fs::create_symlink(dir_ / "victim.txt", dir_ / "settings.json.tmp");
    Settings s = defaultSettings();
    s.exportDir = "/e";
    saveSettings(s);
    std::ifstream victim(dir_ / "victim.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
    EXPECT_EQ(loadSettings().exportDir, "/e");
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "settings.json.tmp")));
}

TEST_F(SettingsFile, FolderModeIsSetOnlyWhenTheFolderIsMade) {
    // A folder that already exists keeps its 0700 through load and save; a folder the save creates
    // gets 0755.
    fs::permissions(dir_, fs::perms(0700), fs::perm_options::replace);
    Settings s = loadSettings();
    saveSettings(s);
    loadSettings();
    EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms(0700));

    ::setenv("PAVU_HOME", (dir_ / "made").c_str(), 1);
    saveSettings(s);
    EXPECT_EQ(fs::status(dir_ / "made").permissions() & fs::perms::all, fs::perms(0755));
}
