// Saving exported images with Windows file names and rules (run under Wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "export/files.h"
#include "platform/win_text.h"
#include "settings/settings.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

// The UTF-8 path is widened so non-ASCII names open; a file that cannot be opened reads as an
// empty string.
std::string readFile(const std::string& utf8Path) {
    std::ifstream in(fs::path(widen(utf8Path)), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

// Only a drive letter, colon and slash or backslash counts; network shares, relative paths, rooted
// paths without a drive and C:no-slash do not.
TEST(WindowsFiles, AbsolutePathsOfThisMachine) {
    struct Case {
        const char* path;
        bool local;
    };
    for (Case c : {Case{"C:\\Users\\李雷\\图片", true}, Case{"D:/export", true}, Case{"\\\\server\\share\\x", false},
                   Case{"//server/share", false}, Case{"relative\\x", false}, Case{"\\no-drive", false},
                   Case{"C:no-slash", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isLocalAbsolutePath(c.path), c.local);
    }
}

TEST(WindowsFiles, UniqueNamesNeverOverwriteInAUnicodeFolder) {
    // The folder name holds a space and parentheses and is removed first, so the first write
    // starts from a missing folder.
    const fs::path base = fs::temp_directory_path() / L"pavu 导出 (1)";
    fs::remove_all(base);
    const std::string folder = narrow(base.wstring());

    std::string first = writeUniqueFile(folder, "海报 1.png", "one");
    // The same name again gets -2 before the extension, so 海报 1.png becomes 海报 1-2.png and the
    // first file keeps its content.
    std::string second = writeUniqueFile(folder, "海报 1.png", "two");
    EXPECT_EQ(fs::path(widen(first)).filename().wstring(), L"海报 1.png");
    EXPECT_EQ(fs::path(widen(second)).filename().wstring(), L"海报 1-2.png");
    EXPECT_EQ(readFile(first), "one");
    EXPECT_EQ(readFile(second), "two");

    // Replacing writes over the given path instead of picking a new name.
    writeReplacingFile(first, "three");
    EXPECT_EQ(readFile(first), "three");

    std::vector<FolderFile> files = {{"a.png", "A"}, {"b.png", "B"}};
    std::string set1 = writeFolderFiles(folder, "卡片组", files);
    // A folder set follows the same rule, so the second 卡片组 becomes 卡片组-2.
    std::string set2 = writeFolderFiles(folder, "卡片组", files);
    EXPECT_EQ(fs::path(widen(set2)).filename().wstring(), L"卡片组-2");
    EXPECT_EQ(readFile(narrow((fs::path(widen(set1)) / L"b.png").wstring())), "B");
    size_t entries = 0;
    for (auto it = fs::directory_iterator(base); it != fs::directory_iterator(); ++it) ++entries;
    EXPECT_EQ(entries, 4u);  // two files, two folders, no staging left
    fs::remove_all(base);
}

TEST(WindowsFiles, SettingsFileInAUnicodeFolder) {
    const fs::path home = fs::temp_directory_path() / L"Pavu 设置 家";
    fs::remove_all(home);
    // PAVU_HOME moves the settings file; setting it to an empty value afterwards removes the
    // variable again.
    ASSERT_EQ(_wputenv_s(L"PAVU_HOME", home.c_str()), 0);
    EXPECT_EQ(settingsPath(), narrow((home / L"settings.json").wstring()));
    Settings s = loadSettings();
    s.exportDir = narrow((home / L"导出").wstring());
    saveSettings(s);
    EXPECT_TRUE(fs::exists(home / L"settings.json"));
    EXPECT_EQ(loadSettings().exportDir, s.exportDir);
    ASSERT_EQ(_wputenv_s(L"PAVU_HOME", L""), 0);
    fs::remove_all(home);
}

TEST(WindowsFiles, DeviceNamesAreNeverUsed) {
    const fs::path base = fs::temp_directory_path() / L"pavu devices";
    fs::remove_all(base);
    const std::string folder = narrow(base.wstring());
    // Device names get a leading underscore whatever their case and with or without an extension,
    // for files, folder sets and the files inside them.
    EXPECT_EQ(fs::path(widen(writeUniqueFile(folder, "CON.png", "1"))).filename().wstring(), L"_CON.png");
    EXPECT_EQ(fs::path(widen(writeUniqueFile(folder, "nul", "2"))).filename().wstring(), L"_nul");
    std::string set = writeFolderFiles(folder, "aux", {{"com1.webp", "3"}});
    EXPECT_EQ(fs::path(widen(set)).filename().wstring(), L"_aux");
    EXPECT_EQ(readFile(narrow((fs::path(widen(set)) / L"_com1.webp").wstring())), "3");
    fs::remove_all(base);
}
