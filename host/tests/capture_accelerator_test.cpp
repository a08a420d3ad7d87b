/*
 * Tests accelerator text handling: parsing into modifier bits and a canonical key name, exact
 * error messages for bad text, and the symbol form shown to users. They also cover comparing two
 * spellings and refusing combinations kept for editing or system commands. One test replays a
 * shared table of recorded accelerators, so the parser stays in step with the page's recorder.
 */
#include <gtest/gtest.h>

#include <map>

#include "capture/accelerator.h"
#include "service/error.h"
#include "service/json.h"
#include "test_files.h"

using namespace pavu;

TEST(ParseAccelerator, NamesModifiersAndKeys) {
    struct Case {
        const char* text;
        unsigned mods;
        const char* key;
    } cases[] = {
        {"Alt+CmdOrCtrl+P", kModAlt | kModCtrl, "P"},
        {"ctrl+alt+p", kModAlt | kModCtrl, "P"},
        {" Control + Option + p ", kModAlt | kModCtrl, "P"},
        {"AltGr+CommandOrControl+x", kModAlt | kModCtrl, "X"},
        {"Shift+Super+1", kModShift | kModSuper, "1"},
        {"cmd+a", kModSuper, "A"},
        {"Command+META+win+a", kModSuper, "A"},
        {"Ctrl++", kModCtrl, "Plus"},
        {"Ctrl + +", kModCtrl, "Plus"},
        {"+", 0, "Plus"},
        {"Ctrl+Plus", kModCtrl, "Plus"},
        {"Alt+f1", kModAlt, "F1"},
        {"Alt+F24", kModAlt, "F24"},
        {"Alt+num7", kModAlt, "Num7"},
        {"Alt+NumAdd", kModAlt, "NumAdd"},
        {"Alt+DEL", kModAlt, "Delete"},
        {"Alt+ins", kModAlt, "Insert"},
        {"Alt+Enter", kModAlt, "Return"},
        {"Alt+esc", kModAlt, "Escape"},
        {"Alt+PageDown", kModAlt, "PageDown"},
        {"MediaPlayPause", 0, "MediaPlayPause"},
        {"Ctrl+Space", kModCtrl, "Space"},
        {"Ctrl+=", kModCtrl, "="},
        {"Ctrl+é", kModCtrl, "é"},
    };
    // Modifiers match without regard to case or surrounding spaces, and repeats merge into one
    // bit. CmdOrCtrl and Control give Ctrl; Option and AltGr give Alt; Cmd, Command, Meta and Win
    // give Super. A trailing + is the Plus key. Keys are normalised: letters are uppercased, and
    // Del, ins, Enter and esc become Delete, Insert, Return and Escape.
    for (const auto& c : cases) {
        Hotkey h = parseAccelerator(c.text);
        EXPECT_EQ(h.mods, c.mods) << c.text;
        EXPECT_EQ(h.key, c.key) << c.text;
    }
}

TEST(ParseAccelerator, RefusesMalformedText) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "快捷键格式无效：「」"},
        {"Ctrl+", "快捷键格式无效：「Ctrl+」"},
        {"Ctrl++P", "快捷键格式无效：「Ctrl++P」"},
        {"Hyper+P", "无法识别的修饰键「Hyper」"},
        {"P+Ctrl", "无法识别的修饰键「P」"},
        {"Ctrl+F25", "无法识别的按键「F25」"},
        {"Ctrl+F0", "无法识别的按键「F0」"},
        {"Ctrl+num10", "无法识别的按键「num10」"},
        {"Ctrl+PP", "无法识别的按键「PP」"},
        {"Ctrl+中文", "无法识别的按键「中文」"},
    };
    // Each bad input must throw Error with this exact message. The first unknown modifier token is
    // named. So is any key outside the known set, such as F0, F25, num10 or a multi-letter word.
    for (const auto& c : cases) {
        try {
            parseAccelerator(c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(PrettyAccelerator, SymbolsInFixedOrderAndExactSpellingsOnly) {
    struct Case {
        const char* text;
        const char* pretty;
    } cases[] = {
        {"Alt+CmdOrCtrl+P", "⌥⌘P"},
        {"Shift+Ctrl+K", "⌃⇧K"},
        {"alt+p", "alt+p"},
        {"CmdOrCtrl+Shift+F5", "⇧⌘F5"},
        {"Command+Option+Control+Shift+X", "⌃⌥⇧⌘X"},
        {" Super + Space ", "⌘Space"},
        {"Ctrl+A+B", "⌃A+B"},
        {"", ""},
    };
    // Symbols follow the order Ctrl, Alt, Shift, Cmd whatever the input order. Lowercase "alt+p"
    // is left as typed. In "Ctrl+A+B" only the leading Ctrl becomes a symbol. Empty text stays
    // empty.
    for (const auto& c : cases) EXPECT_EQ(prettyAccelerator(c.text), c.pretty) << c.text;
}

// Every accelerator the page's recorder makes (the page's end-to-end test presses the same
// table) names the keys it was recorded from.
TEST(ParseAccelerator, TakesEveryRecordedAccelerator) {
    // The path comes from the PAVU_TEST_DATA macro. Requiring over 40 rows guards against an empty
    // or cut-short table passing silently.
    Json table = Json::parse(test_files::readFile(std::string(PAVU_TEST_DATA) + "/capture/recorded_keys.json"));
    ASSERT_GT(table.size(), 40u);
    // Rows may only name ctrl, alt or shift. at() throws on any other name, so an unexpected
    // modifier fails the test.
    const std::map<std::string, unsigned> bits = {{"ctrl", kModCtrl}, {"alt", kModAlt}, {"shift", kModShift}};
    for (const auto& row : table) {
        std::string text = row["accelerator"];
        Hotkey want;
        for (const auto& m : row["mods"]) want.mods |= bits.at(m.get<std::string>());
        want.key = row["key"];
        Hotkey got;
        ASSERT_NO_THROW(got = parseAccelerator(text)) << text;
        EXPECT_EQ(got, want) << text;
        // No accelerator the recorder can produce may be one of the reserved combinations.
        EXPECT_NO_THROW(refuseReservedShortcut(got)) << text;
    }
}

TEST(SameShortcut, ComparesTheKeysNotTheSpelling) {
    EXPECT_TRUE(sameShortcut("CmdOrCtrl+Alt+P", "Alt+CmdOrCtrl+P"));
    EXPECT_TRUE(sameShortcut(" ctrl + ALT + p", "Alt+CmdOrCtrl+P"));
    EXPECT_TRUE(sameShortcut("Ctrl+Return", "control+enter"));
    EXPECT_FALSE(sameShortcut("Ctrl+Alt+P", "Ctrl+Shift+P"));
    EXPECT_FALSE(sameShortcut("Cmd+P", "Ctrl+P"));  // the Windows key is not Ctrl
    // Text that does not parse never matches, not even an identical copy of itself.
    EXPECT_FALSE(sameShortcut("Ctrl+Bogus", "Ctrl+Bogus"));
}

TEST(RefuseReservedShortcut, NamesWhatTheCombinationIsFor) {
    struct Case {
        const char* text;
        const char* error;  // empty: allowed
    };
    const Case cases[] = {
        {"CmdOrCtrl+C", "Ctrl+C 用于复制，不能设为全局划词快捷键"},
        {"ctrl+insert", "Ctrl+Insert 用于复制，不能设为全局划词快捷键"},
        {"CmdOrCtrl+X", "Ctrl+X 用于剪切，不能设为全局划词快捷键"},
        {"Shift+Del", "Shift+Delete 用于剪切，不能设为全局划词快捷键"},
        {"CmdOrCtrl+V", "Ctrl+V 用于粘贴，不能设为全局划词快捷键"},
        {"Shift+Insert", "Shift+Insert 用于粘贴，不能设为全局划词快捷键"},
        {"CmdOrCtrl+Z", "Ctrl+Z 用于撤销，不能设为全局划词快捷键"},
        {"CmdOrCtrl+Y", "Ctrl+Y 用于重做，不能设为全局划词快捷键"},
        {"Shift+CmdOrCtrl+Z", "Ctrl+Shift+Z 用于重做，不能设为全局划词快捷键"},
        {"CmdOrCtrl+A", "Ctrl+A 用于全选，不能设为全局划词快捷键"},
        {"CmdOrCtrl+S", "Ctrl+S 用于保存，不能设为全局划词快捷键"},
        {"Alt+F4", "Alt+F4 用于关闭窗口，不能设为全局划词快捷键"},
        {"Ctrl+Alt+Delete", "Ctrl+Alt+Delete 用于系统安全选项，不能设为全局划词快捷键"},
        {"Ctrl+Alt+Backspace", "Ctrl+Alt+Backspace 用于结束图形会话，不能设为全局划词快捷键"},
        {"Alt+Tab", "Alt+Tab 用于切换窗口，不能设为全局划词快捷键"},
        {"Alt+Shift+Tab", "Alt+Shift+Tab 用于切换窗口，不能设为全局划词快捷键"},
        {"Ctrl+Esc", "Ctrl+Escape 用于打开开始菜单，不能设为全局划词快捷键"},
        {"Ctrl+Shift+Escape", "Ctrl+Shift+Escape 用于打开任务管理器，不能设为全局划词快捷键"},
        {"Win+D", "Win+D 用于系统自带功能，不能设为全局划词快捷键"},
        {"Super+Shift+S", "Win+Shift+S 用于系统自带功能，不能设为全局划词快捷键"},
        {"Ctrl+Alt+F2", "Ctrl+Alt+F2 用于切换控制台，不能设为全局划词快捷键"},
        {"Alt+CmdOrCtrl+P", ""},
        {"CmdOrCtrl+Shift+C", ""},
        {"Ctrl+Alt+F13", ""},
        {"Win+Alt+P", ""},
        {"Alt+C", ""},
    };
    for (const auto& c : cases) {
        std::string err;
        try {
            refuseReservedShortcut(parseAccelerator(c.text));
        } catch (const Error& e) {
            err = e.what();
        }
        // Errors spell the combination canonically: CmdOrCtrl becomes Ctrl, Del becomes Delete,
        // Super becomes Win, and modifiers run Ctrl, Alt, Shift. Ctrl+Shift+C and Ctrl+Alt+F13
        // stay allowed even though Ctrl+C and Ctrl+Alt+F2 are refused.
        EXPECT_EQ(err, c.error) << c.text;
    }
}
