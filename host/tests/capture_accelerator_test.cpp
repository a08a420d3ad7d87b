#include <gtest/gtest.h>

#include "capture/accelerator.h"
#include "service/error.h"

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
    for (const auto& c : cases) EXPECT_EQ(prettyAccelerator(c.text), c.pretty) << c.text;
}
