#include "json_reader.h"

#include "utf8.h"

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
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        failed_ = true;
        return false;
    }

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
            if (!lenient_) {
                failed_ = true;
                return false;
            }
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
    std::vector<Frame> open_;
    std::optional<Json> root_;
};

}  // namespace

Json parseJson(std::string_view text) {
    Builder b(false);
    Json::sax_parse(text, &b);
    return b.take();
}

LenientJson parseJsonLeniently(std::string_view text) {
    LenientJson out;
    std::string marked = markUnreadableStrings(text);
    Builder b(true);
    Json::sax_parse(marked, &b);
    Json j = b.take();
    out.damaged = marked != text || b.damaged() || j.is_discarded();
    if (!j.is_discarded()) out.value = std::move(j);
    return out;
}

}  // namespace pavu
