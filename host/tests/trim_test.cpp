/*
 * Checks two trimming functions against the same inputs. trimAscii strips space, tab, CR, LF, VT
 * and FF from both ends, while trimLine strips only space and tab, so an input edged by "\r\n"
 * comes back whole. Neither touches NUL, U+3000, U+00A0 or a lone 0xA0 byte, so multi-byte UTF-8
 * text stays intact.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/trim.h"

using namespace pavu;

TEST(Trim, AsciiAndLineSpaceTables) {
    using namespace std::string_literals;
    struct Case {
        std::string in, ascii, line;
    };
    const Case cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {" \t\r\n\v\f", "", "\r\n\v\f"},
        {"a b\tc", "a b\tc", "a b\tc"},
        {"  a  b  ", "a  b", "a  b"},
        {" x", "x", "x"},
        {"\tx\t", "x", "x"},
        {"\rx\r", "x", "\rx\r"},
        {"\nx\n", "x", "\nx\n"},
        {"\vx\v", "x", "\vx\v"},
        {"\fx\f", "x", "\fx\f"},
        {"\r\n 1.2.0 \r\n", "1.2.0", "\r\n 1.2.0 \r\n"},
        {"\0x\0"s, "\0x\0"s, "\0x\0"s},
        // Spaces of other characters are text: U+3000, U+00A0, and a lone 0xA0 byte.
        {"\u3000x\u3000", "\u3000x\u3000", "\u3000x\u3000"},
        {" \u00A0x\u00A0 ", "\u00A0x\u00A0", "\u00A0x\u00A0"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
        {" 中文 ", "中文", "中文"},
    };
    for (const auto& c : cases) {
        // PrintToString escapes control bytes, so a failing case shows readably.
        EXPECT_EQ(trimAscii(c.in), c.ascii) << testing::PrintToString(c.in);
        EXPECT_EQ(trimLine(c.in), c.line) << testing::PrintToString(c.in);
    }
}
