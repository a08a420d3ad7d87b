#pragma once
// Text from outside (deck texts, recipe codes, file names, servers' answers) printed on a
// terminal must not be able to steer it.
#include <cstdio>
#include <string>
#include <string_view>

#include "service/utf8.h"

namespace pavu {

// `text` with every control character shown as an escape: C0 controls (line breaks too)
// and DEL as \xHH, C1 controls as \u00HH, bytes that are no UTF-8 as \xHH.
inline std::string terminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escape[8];
    for (size_t i = 0; i < text.size();) {
        size_t len = utf8Length(text, i);
        auto c = static_cast<unsigned char>(text[i]);
        if (len == 0 || (len == 1 && (c < 0x20 || c == 0x7F))) {
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
            i++;
            continue;
        }
        if (len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
            out += escape;
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    return out;
}

}  // namespace pavu
