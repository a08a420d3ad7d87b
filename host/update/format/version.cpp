/*
 * Orders release version strings. split drops one leading "v" and anything from "+", then
 * separates the core from the pre-release part after the first "-". Each part is compared field by
 * field on "." boundaries, with numeric fields compared by value and other fields by bytes.
 */
#include "version.h"

#include <string>
#include <vector>

namespace pavu::update {

namespace {

// An empty string or a trailing "." yields an empty field; "1..2", for example, gives "1", "" and
// "2".
std::vector<std::string_view> fields(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (true) {
        size_t j = s.find('.', i);
        out.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
        if (j == std::string_view::npos) return out;
        i = j + 1;
    }
}

bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int compareField(std::string_view a, std::string_view b) {
    // A missing or empty field ranks lowest, so "1.0" is older than "1.0.0".
    if (a.empty() != b.empty()) return a.empty() ? -1 : 1;
    bool da = allDigits(a), db = allDigits(b);
    if (da && db) {
        while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
        while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
        // After leading zeros are dropped, a longer digit string is the larger number, so "10"
        // beats "9" without converting and without any risk of overflow.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0;
    }
    // A numeric field ranks below a text field, so "1" is older than "a".
    if (da != db) return da ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0;
}

int compareFields(std::string_view a, std::string_view b) {
    auto fa = fields(a), fb = fields(b);
    for (size_t i = 0; i < std::max(fa.size(), fb.size()); i++) {
        std::string_view x = i < fa.size() ? fa[i] : std::string_view();
        std::string_view y = i < fb.size() ? fb[i] : std::string_view();
        if (x == y) continue;
        return compareField(x, y);
    }
    return 0;
}

struct Parts {
    std::string_view core, pre;
};

Parts split(std::string_view v) {
    if (!v.empty() && v[0] == 'v') v.remove_prefix(1);
    v = v.substr(0, v.find('+'));
    size_t dash = v.find('-');
    if (dash == std::string_view::npos) return {v, {}};
    return {v.substr(0, dash), v.substr(dash + 1)};
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    Parts pa = split(a), pb = split(b);
    if (int c = compareFields(pa.core, pb.core)) return c;
    if (pa.pre == pb.pre) return 0;
    // A plain version is newer than any of its pre-releases: "1.2.0" ranks above "1.2.0-rc.1".
    if (pa.pre.empty() != pb.pre.empty()) return pa.pre.empty() ? 1 : -1;
    return compareFields(pa.pre, pb.pre);
}

}  // namespace pavu::update
