/*
 * Tests the autostart text builders and their matchers. desktopEntryText and desktopEntryActive
 * cover desktop entries; windowsRunValue, windowsRunValueMatches and startupApprovedDisabled cover
 * Windows Run values. Each builder's output is fed back to its matcher, so the builder's quoting
 * and the matcher's parsing must agree.
 */
#include <gtest/gtest.h>

#include "platform/autostart.h"

using namespace pavu;

TEST(DesktopEntry, StartsTheExecutableWithTheLoginMarkerWhateverItsPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/Pavu/pavu", R"(Exec="/opt/Pavu/pavu" --login-start)"},
        {"/home/li lei/应用/pavu", R"(Exec="/home/li lei/应用/pavu" --login-start)"},
        // Inside quotes ", `, $ and \ take a backslash, which the string value doubles; % is doubled.
        {"/tmp/a\"b$c`d\\e%f/pavu", R"(Exec="/tmp/a\\"b\\$c\\`d\\\\e%%f/pavu" --login-start)"},
    };
    for (const auto& [exe, execLine] : cases) {
        std::string text = desktopEntryText(exe);
        EXPECT_TRUE(desktopEntryActive(text, exe)) << text;
        // The same path with "2" appended must not match, so the executable is compared as a whole
        // path, not as a prefix.
        EXPECT_FALSE(desktopEntryActive(text, exe + "2")) << text;
        EXPECT_NE(text.find("\n" + execLine + "\n"), std::string::npos) << text;
    }
}

TEST(DesktopEntry, HiddenOrDisabledEntriesAreOff) {
    std::string text = desktopEntryText("/opt/pavu");
    struct Case {
        std::string extra;
        bool active;
    } cases[] = {
        {"", true},
        {"Hidden=true\n", false},
        {"Hidden=True\n", false},
        {"Hidden=false\n", true},
        {"X-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Action x]\nHidden=true\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopEntryActive(text + c.extra, "/opt/pavu"), c.active) << c.extra;
    // An entry with no Exec line is inactive; an unquoted Exec path is accepted.
    EXPECT_FALSE(desktopEntryActive("[Desktop Entry]\nName=Pavu\n", "/opt/pavu"));
    EXPECT_TRUE(desktopEntryActive("[Desktop Entry]\nExec=/opt/pavu --login-start\n", "/opt/pavu"));
}

TEST(WindowsRunValue, QuotedExecutableWithMarkerMatchedWithoutCase) {
    std::string exe = "C:\\Users\\Li Lei\\AppData\\Local\\Pavu\\Pavu.exe";
    std::string value = windowsRunValue(exe);
    EXPECT_EQ(value, "\"C:\\Users\\Li Lei\\AppData\\Local\\Pavu\\Pavu.exe\" --login-start");
    EXPECT_TRUE(windowsRunValueMatches(value, exe));
    // Matching ignores letter case throughout the path.
    EXPECT_TRUE(windowsRunValueMatches(value, "c:\\users\\li lei\\appdata\\local\\pavu\\PAVU.EXE"));
    EXPECT_FALSE(windowsRunValueMatches(value, "C:\\Other\\Pavu.exe"));
    // An opening quote with no closing quote never matches.
    EXPECT_FALSE(windowsRunValueMatches("\"C:\\Pavu.exe", "C:\\Pavu.exe"));
    EXPECT_TRUE(windowsRunValueMatches("C:\\Pavu.exe --login-start", "C:\\Pavu.exe"));
}

TEST(WindowsRunValue, StartupApprovedRecordMarksDisabled) {
    // An empty record does not count as disabled; of these records, only the last does.
    EXPECT_FALSE(startupApprovedDisabled(""));
    EXPECT_FALSE(startupApprovedDisabled(std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12)));
    EXPECT_FALSE(startupApprovedDisabled(std::string("\x06\0\0\0", 4)));
    EXPECT_TRUE(startupApprovedDisabled(std::string("\x03\0\0\0\x10\x20\0\0\0\0\0\0", 12)));
}
