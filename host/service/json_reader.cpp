#include "json_reader.h"

#include "utf8.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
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

bool isBareChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

// A literal or a number as JSON writes them, and one that fits a double (1e999 does not).
bool readableBare(std::string_view t) {
    if (t == "true" || t == "false" || t == "null") return true;
    size_t i = 0;
    auto digits = [&] {
        size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') i++;
        return i - from;
    };
    if (i < t.size() && t[i] == '-') i++;
    size_t intStart = i, intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && t[intStart] == '0')) return false;
    if (i < t.size() && t[i] == '.' && (++i, digits() == 0)) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        i++;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
        if (digits() == 0) return false;
    }
    double value;
    return i == t.size() && std::from_chars(t.data(), t.data() + t.size(), value).ec == std::errc();
}

// `text` with every unreadable string literal, and every bare word that is no JSON literal
// or number (NaN, tru, 01, 1.), replaced by kUnreadable.
std::string markUnreadable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i + 1;
        bool readable = true;
        if (text[i] == '"') {
            end = scanString(text, i, readable);
            if (end == std::string::npos) break;
        } else if (isBareChar(text[i])) {
            while (end < text.size() && isBareChar(text[end])) end++;
            readable = readableBare(text.substr(i, end - i));
        }
        out.append(readable ? text.substr(i, end - i) : kUnreadable);
        i = end;
    }
    out.append(text.substr(i));
    return out;
}

// Builds the document from the parser's events in linear time (the library's filtering
// parser rescans a container at every close, and an ordered object looks up each key by
// comparing it with every earlier one). Strict: a container past the depth limit fails the
// whole text. Lenient: it is left out with every array around it up to the nearest object
// member, and so is a kUnreadableValue string with its member.
class Builder : public nlohmann::json_sax<Json> {
public:
    explicit Builder(bool lenient) : lenient_(lenient) {}

    bool null() override { return put(Json()); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return lenient_ && v == kUnreadableValue ? drop() : put(std::move(v)); }
    bool binary(binary_t&) override { return drop(); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t& k) override {
        if (skip_ > 0) return true;
        Frame& f = open_.back();
        f.dropValue = lenient_ && k == kUnreadableValue;
        f.key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return fail(); }

    // Discarded when the text failed or nothing readable was left.
    Json take() { return failed_ || !root_ ? Json(Json::value_t::discarded) : std::move(*root_); }
    bool damaged() const { return damaged_; }

private:
    struct Frame {
        Json value;
        bool object = false;
        bool tooDeep = false;
        bool dropValue = false;  // the pending member's key was unreadable
        std::string key;
        std::unordered_map<std::string, size_t> index;  // key -> position, objects only
    };

    bool put(Json v) {
        if (skip_ > 0) return true;
        if (++values_ > kMaxJsonValues) return fail();
        if (open_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Frame& f = open_.back();
        if (!f.object) {
            f.value.get_ref<Json::array_t&>().push_back(std::move(v));
            return true;
        }
        if (std::exchange(f.dropValue, false)) return true;
        auto& members = f.value.get_ref<Json::object_t&>();
        auto [at, fresh] = f.index.try_emplace(f.key, members.size());
        if (fresh) members.emplace_back(std::move(f.key), std::move(v));
        else (members.begin() + std::ptrdiff_t(at->second))->second = std::move(v);  // the last one wins
        return true;
    }
    bool fail() {
        failed_ = true;
        return false;
    }
    bool drop() {
        if (skip_ == 0 && !open_.empty()) open_.back().dropValue = false;
        return true;
    }
    bool open(bool object) {
        if (skip_ > 0 || (!open_.empty() && open_.back().object && open_.back().dropValue)) {
            skip_++;
            return true;
        }
        if (open_.size() >= size_t(kMaxJsonDepth)) {
            if (!lenient_) return fail();
            open_.back().tooDeep = true;
            skip_ = 1;
            return true;
        }
        open_.push_back({object ? Json::object() : Json::array(), object});
        return true;
    }
    bool close() {
        if (skip_ > 0) {
            if (--skip_ == 0 && !open_.empty()) open_.back().dropValue = false;
            return true;
        }
        Frame f = std::move(open_.back());
        open_.pop_back();
        if (!f.tooDeep) return put(std::move(f.value));
        damaged_ = true;
        if (!open_.empty()) {
            if (open_.back().object) open_.back().dropValue = false;
            else open_.back().tooDeep = true;
        }
        return true;
    }

    bool lenient_;
    bool failed_ = false, damaged_ = false;
    int skip_ = 0;  // depth inside a container being left out
    size_t values_ = 0;
    std::vector<Frame> open_;
    std::optional<Json> root_;
};

}  // namespace

Json parseJson(std::string_view text) {
    Builder b(false);
    Json::sax_parse(text, &b);
    return b.take();
}

namespace {

Json readLeniently(std::string_view text, bool& damaged) {
    Builder b(true);
    Json::sax_parse(text, &b);
    damaged = damaged || b.damaged();
    return b.take();
}

// The members of a broken object (cut short, a stray character) that can be read each on
// its own, as one object; discarded when the text is no object at all.
Json readableMembers(std::string_view text, bool& damaged) {
    size_t open = text.find_first_not_of(" \t\r\n");
    if (open == std::string_view::npos || text[open] != '{') return Json(Json::value_t::discarded);
    std::string kept = "{";
    size_t start = open + 1;
    auto take = [&](size_t end) {
        std::string_view member = text.substr(start, end - start);
        bool ignored = false;
        if (readLeniently("{" + std::string(member) + "}", ignored).is_object()) {
            if (kept.size() > 1) kept += ',';
            kept += member;
        }
        start = end + 1;
    };
    int depth = 0;
    size_t i = open + 1;
    for (; i < text.size(); i++) {
        const char c = text[i];
        if (c == '"') {
            bool readable;
            size_t end = scanString(text, i, readable);
            if (end == std::string::npos) break;
            i = end - 1;
        } else if (c == '{' || c == '[') {
            depth++;
        } else if ((c == '}' || c == ']') && depth-- == 0) {
            break;
        } else if (c == ',' && depth == 0) {
            take(i);
        }
    }
    take(std::min(i, text.size()));
    return readLeniently(kept + "}", damaged);
}

}  // namespace

LenientJson parseJsonLeniently(std::string_view text) {
    LenientJson out;
    std::string marked = markUnreadable(text);
    out.damaged = marked != text;
    Json j = readLeniently(marked, out.damaged);
    if (j.is_discarded()) {
        out.damaged = true;
        j = readableMembers(marked, out.damaged);
    }
    if (!j.is_discarded()) out.value = std::move(j);
    return out;
}

}  // namespace pavu
