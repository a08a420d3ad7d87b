#include "json_reader.h"

#include "utf8.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pavu {

namespace {

// Stands in for an unreadable string; two noncharacters no settings value contains.
constexpr std::string_view kUnreadable = "\"\\uFFFF\\uFFFE\"";
const std::string kUnreadableValue = "\xEF\xBF\xBF\xEF\xBF\xBE";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of "\uXXXX" at `i` (pointing at the backslash), or -1.
long escapedUnit(std::string_view s, size_t i) {
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
    long v = 0;
    for (size_t k = i + 2; k < i + 6; k++) {
        int h = hexValue(s[k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}


// Scans the string literal opening at `start`; returns the index just past its closing
// quote (npos when it never closes) and whether everything inside it is readable.
size_t scanString(std::string_view s, size_t start, bool& readable) {
    readable = true;
    size_t i = start + 1;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"') return i + 1;
        if (c == '\\') {
            if (i + 1 >= s.size()) return std::string::npos;
            char e = s[i + 1];
            if (e != 'u') {
                if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) readable = false;
                i += 2;
                continue;
            }
            long unit = escapedUnit(s, i);
            if (unit < 0) {
                readable = false;
                i += 2;
            } else if (unit >= 0xD800 && unit < 0xDC00) {
                long low = escapedUnit(s, i + 6);
                if (low >= 0xDC00 && low < 0xE000) i += 12;
                else readable = false, i += 6;
            } else {
                if (unit >= 0xDC00 && unit < 0xE000) readable = false;
                i += 6;
            }
            continue;
        }
        if (c < 0x20) {
            readable = false;
            i++;
            continue;
        }
        size_t len = utf8Length(s, i);
        if (len == 0) readable = false;
        i += len ? len : 1;
    }
    return std::string::npos;
}

// `text` with every unreadable string literal replaced by kUnreadable.
std::string markUnreadableStrings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) break;
        out.append(text.substr(i, quote - i));
        bool readable;
        size_t end = scanString(text, quote, readable);
        if (end == std::string::npos) {
            i = quote;
            break;
        }
        if (readable) out.append(text.substr(quote, end - quote));
        else out.append(kUnreadable);
        i = end;
    }
    out.append(text.substr(i));
    return out;
}

// The parser leaves a placeholder where the value of an object member was refused.
void dropRefused(Json& j) {
    if (!j.is_structured()) return;
    for (auto it = j.begin(); it != j.end();) {
        if (it->is_discarded()) {
            it = j.erase(it);
        } else {
            dropRefused(*it);
            ++it;
        }
    }
}

}  // namespace

Json parseJson(std::string_view text) {
    bool tooDeep = false;
    Json j = Json::parse(
        text,
        [&](int depth, Json::parse_event_t event, Json&) {
            bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
            if (opens && depth >= kMaxJsonDepth) tooDeep = true;
            return !tooDeep;
        },
        false);
    return tooDeep ? Json(Json::value_t::discarded) : j;
}

LenientJson parseJsonLeniently(std::string_view text) {
    LenientJson out;
    std::string marked = markUnreadableStrings(text);
    out.damaged = marked != text;
    // The containers being read, by depth. One that holds a value nested too deep is
    // left out, and so is every array around it up to the nearest object member.
    struct Open {
        bool object = false, tooDeep = false;
    };
    std::vector<Open> open;
    Json j = Json::parse(
        marked,
        [&](int depth, Json::parse_event_t event, Json& parsed) {
            using E = Json::parse_event_t;
            switch (event) {
                case E::object_start:
                case E::array_start:
                    if (depth >= kMaxJsonDepth) {
                        open[kMaxJsonDepth - 1].tooDeep = true;
                        return false;
                    }
                    open.resize(size_t(depth) + 1);
                    open[size_t(depth)] = {event == E::object_start, false};
                    return true;
                case E::object_end:
                case E::array_end:
                    if (!open[size_t(depth)].tooDeep) return true;
                    out.damaged = true;
                    if (depth > 0 && !open[size_t(depth) - 1].object) open[size_t(depth) - 1].tooDeep = true;
                    return false;
                case E::key:
                case E::value:
                    if (parsed.is_string() && parsed.get_ref<const std::string&>() == kUnreadableValue) return false;
                    return true;
            }
            return true;
        },
        false);
    if (j.is_discarded()) {
        out.damaged = true;
        return out;
    }
    dropRefused(j);
    out.value = std::move(j);
    return out;
}

}  // namespace pavu
