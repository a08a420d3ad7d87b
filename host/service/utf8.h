#pragma once
// UTF-8 checks shared by the JSON reader and file naming; header-only so that the
// Windows platform build can use it without the service library.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pavu {

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there starts none
// (overlong forms, surrogates and values past U+10FFFF are not valid).
inline size_t utf8Length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    uint32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; k++) {
        if ((b(i + k) >> 6) != 2) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    return len;
}

// `s` with every byte that starts no valid sequence replaced by U+FFFD, for texts that
// leave the host (JSON writers refuse invalid UTF-8).
inline std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t len = utf8Length(s, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i++;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace pavu
