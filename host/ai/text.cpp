/*
 * Byte-level UTF-8 helpers. decodeAt reads one code point and reports its length; the public
 * functions build on it to trim Unicode white space, replace invalid bytes with U+FFFD, and cut
 * text at a byte limit without leaving half a character.
 */
#include "text.h"

namespace pavu {

namespace {

// Decodes the code point starting at `i`; returns its length, 0 when not valid UTF-8.
size_t decodeAt(const std::string& s, size_t i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4.
    // Continuation bytes and F8 and above give 0. Overlong forms and surrogates pass here;
    // validUTF8 rejects them.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // A sequence cut short by the end of the string also gives 0.
    if (len == 0 || i + len > s.size()) return 0;
    cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return len;
}

bool isSpace(char32_t c) {
    switch (c) {
        case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

std::string trimSpace(const std::string& s) {
    size_t begin = 0;
    while (begin < s.size()) {
        char32_t cp;
        size_t len = decodeAt(s, begin, cp);
        if (len == 0 || !isSpace(cp)) break;
        begin += len;
    }
    size_t end = s.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        char32_t cp;
        if (decodeAt(s, start, cp) != end - start || !isSpace(cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

std::string validUTF8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        size_t len = decodeAt(s, i, cp);
        // Also rejects surrogates, values above U+10FFFF and overlong forms such as C0 80.
        bool ok = len > 0 && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF &&
                  !(len == 2 && cp < 0x80) && !(len == 3 && cp < 0x800) && !(len == 4 && cp < 0x10000);
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Each bad byte gets its own U+FFFD: a trailing "\xE2\x82" becomes two replacements.
            ++i;
        }
    }
    return out;
}

std::string cutWithEllipsis(const std::string& s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    // The ellipsis comes after the cut, so the result can be 3 bytes longer than maxBytes.
    return cutUTF8(s, maxBytes) + "…";
}

std::string cutUTF8(const std::string& s, size_t maxBytes, bool replaceSplit) {
    if (s.size() <= maxBytes) return s;
    std::string head = s.substr(0, maxBytes);
    // Back up to the start of the last character; if it is incomplete, replace it.
    size_t start = head.size();
    while (start > 0 && (static_cast<unsigned char>(head[start - 1]) & 0xC0) == 0x80 && head.size() - start < 3)
        --start;
    if (start > 0) {
        char32_t cp;
        size_t lead = start - 1;
        // Only a lead byte whose sequence no longer fits is removed. Cutting "é" (C3 A9) at 1 byte
        // leaves C3, which fails to decode and is replaced; a complete last character stays.
        if ((static_cast<unsigned char>(head[lead]) & 0xC0) == 0xC0 && decodeAt(head, lead, cp) == 0)
            return head.substr(0, lead) + (replaceSplit ? "\xEF\xBF\xBD" : "");
    }
    return head;
}

}  // namespace pavu
