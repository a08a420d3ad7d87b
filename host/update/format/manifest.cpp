/*
 * Converts between the update feed's JSON manifest and the Manifest struct, and takes the release
 * day from its time stamp. Parsing is lenient about absence, since a missing or null key gives an
 * empty value, and strict about type, since a key of the wrong type throws pavu::Error. Whether
 * the result is usable is left to Manifest::complete. manifestToJson writes the lists back under
 * the same per-list version key ("from" for deltas, "version" for previous) that parsing reads.
 */
#include "manifest.h"

#include <cctype>

#include "service/error.h"
#include "service/json_reader.h"

namespace pavu::update {

namespace {

template <class T>
T field(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return T{};
    try {
        return it->get<T>();
    } catch (const std::exception&) {
        throw Error(std::string("manifest key \"") + key + "\" has the wrong type");
    }
}

std::vector<PackageRef> refs(const Json& j, const char* key, const char* versionKey) {
    std::vector<PackageRef> out;
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return out;
    if (!it->is_array()) throw Error(std::string("manifest key \"") + key + "\" is not a list");
    for (const Json& r : *it) {
        if (!r.is_object()) throw Error(std::string("manifest key \"") + key + "\" holds a non-object");
        out.push_back({field<std::string>(r, versionKey), field<std::string>(r, "url"), field<int64_t>(r, "size"),
                       field<std::string>(r, "signature")});
    }
    return out;
}

Json refsToJson(const std::vector<PackageRef>& list, const char* versionKey) {
    Json out = Json::array();
    for (const auto& r : list)
        out.push_back({{versionKey, r.version}, {"url", r.url}, {"size", r.size}, {"signature", r.signature}});
    return out;
}

// Reads exactly n decimal digits at position at, or returns -1 when the string is too short or any
// of them is not a digit. So a short stamp fails here, before releaseDay reads the separator
// positions.
int digits(const std::string& s, size_t at, size_t n) {
    if (at + n > s.size()) return -1;
    int v = 0;
    for (size_t i = at; i < at + n; i++) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

Manifest parseManifest(const std::string& text) {
    Json j = parseJson(text);
    if (j.is_discarded()) throw Error("the manifest is not readable JSON");
    if (!j.is_object()) throw Error("the manifest is not a JSON object");
    Manifest m;
    m.version = field<std::string>(j, "version");
    m.notes = field<std::string>(j, "notes");
    m.date = field<std::string>(j, "date");
    m.url = field<std::string>(j, "url");
    m.size = field<int64_t>(j, "size");
    m.signature = field<std::string>(j, "signature");
    m.deltas = refs(j, "deltas", "from");
    m.previous = refs(j, "previous", "version");
    return m;
}

Json manifestToJson(const Manifest& m) {
    Json j = {{"version", m.version}};
    if (!m.notes.empty()) j["notes"] = m.notes;
    if (!m.date.empty()) j["date"] = m.date;
    j["url"] = m.url;
    j["size"] = m.size;
    j["signature"] = m.signature;
    if (!m.deltas.empty()) j["deltas"] = refsToJson(m.deltas, "from");
    if (!m.previous.empty()) j["previous"] = refsToJson(m.previous, "version");
    return j;
}

std::string releaseDay(const std::string& s) {
    // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
    int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
    int h = digits(s, 11, 2), mi = digits(s, 14, 2), sec = digits(s, 17, 2);
    // The year may be any four digits. Month must be 1-12, hour 0-23, and minute and second 0-59,
    // so a leap second of 60 is rejected.
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59)
        return {};
    if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') return {};
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The day is bounded by the month's length, and February gains a day in years divisible by 4,
    // except those divisible by 100 but not by 400.
    if (d > days[mo - 1] + (mo == 2 && leap)) return {};
    size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        size_t j = i + 1;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) j++;
        if (j == i + 1) return {};
        i = j;
    }
    bool zone = false;
    // The zone must end the string: either a single Z, or a sign with HH:MM where the offset hour
    // is 0-23 and the minute 0-59. Anything after it fails.
    if (i + 1 == s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        zone = true;
    } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
        int oh = digits(s, i + 1, 2), om = digits(s, i + 4, 2);
        zone = oh >= 0 && oh <= 23 && om >= 0 && om <= 59;
    }
    // The day is cut from the text as written, without conversion to UTC, so it is the day in the
    // stamp's own offset.
    return zone ? s.substr(0, 10) : std::string();
}

}  // namespace pavu::update
