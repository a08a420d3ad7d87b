/*
 * Parses an HTTP/1.x request head as its bytes arrive. RequestHeadReader::add appends bytes up to
 * the byte limit and scans each new byte once for the end of the head, counting lines as it goes.
 * Only when the head is complete does it pass the whole text to parseHead, which checks the
 * request line and the header syntax and fills a RequestHead. The scan position, line count and
 * head length persist across add calls, so a head split over many reads is handled the same as one
 * read at once. The RequestHead lookups and percentDecode serve the handlers afterwards.
 */
#include "http_head.h"

#include <algorithm>

namespace pavu {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Case-insensitive over ASCII letters only, as header names are, so "Content-length" matches
// "content-LENGTH"; texts of different lengths never match.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// The token characters of HTTP: letters, digits and this punctuation. Anything else in a method or
// header name, a blank included, makes the head malformed.
bool isTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Field values: visible characters, blanks and bytes past ASCII; no control characters.
bool isValueChar(char c) { return c == '\t' || static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The lines of a complete head, without their line ends (CRLF, or LF alone).
std::vector<std::string_view> splitLines(std::string_view head) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Only called with a complete head, which ends in a line end, so each find succeeds and the
    // blank line that ends the head is the last element.
    while (start < head.size()) {
        size_t nl = head.find('\n', start);
        std::string_view line = head.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = nl + 1;
    }
    return lines;
}

// Returns 400 for a malformed request line, target or header line, 505 for another HTTP/ version,
// and 200 otherwise. `head` may be partly filled when the result is not 200.
int parseHead(std::string_view text, RequestHead& head) {
    std::vector<std::string_view> lines = splitLines(text);
    std::string_view requestLine = lines.front();
    // The first and last blanks split off the method and the version. A line with a single blank
    // (sp1 == sp2) lacks a part; blanks inside the target are caught by the check below.
    size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
    if (sp1 == std::string_view::npos || sp1 == sp2) return 400;
    std::string_view method = requestLine.substr(0, sp1), target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1),
                     version = requestLine.substr(sp2 + 1);
    if (method.empty() || !std::all_of(method.begin(), method.end(), isTokenChar)) return 400;
    if (target.empty() || target.front() != '/' ||
        std::any_of(target.begin(), target.end(), [](char c) { return c == ' ' || !isValueChar(c) || c == '\t'; }))
        return 400;
    // For example "HTTP/2.0" gives 505, while "HTCPCP/1.0" gives 400.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return version.starts_with("HTTP/") ? 505 : 400;
    head.method = method;
    size_t q = target.find('?');
    // Only the path is decoded here, and '+' is kept in it. The query stays raw so that queryParam
    // can split on '&' and '=' before decoding.
    head.path = percentDecode(target.substr(0, q));
    if (q != std::string_view::npos) head.query = target.substr(q + 1);
    for (size_t i = 1; i + 1 < lines.size(); i++) {  // the last line is the blank one
        std::string_view line = lines[i];
        size_t colon = line.find(':');
        // A line with no colon, or with an empty name, refuses the whole head.
        if (colon == 0 || colon == std::string_view::npos) return 400;
        std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
        // A folded line or a blank before the colon could be read differently by others.
        if (!std::all_of(name.begin(), name.end(), isTokenChar) || !std::all_of(value.begin(), value.end(), isValueChar))
            return 400;
        // Blanks around the value are dropped. Repeated names are all kept in arrival order, and
        // header() returns the first.
        head.headers.emplace_back(name, trimBlanks(value));
    }
    return 200;
}

}  // namespace

std::string RequestHead::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (sameName(n, name)) return v;
    return {};
}

// Splits each '&'-separated pair at its first '=' and decodes both sides with '+' as a blank
// before comparing, so "a+b=1" matches the name "a b". A pair with no '=' yields an empty value,
// the same as an absent name.
std::string RequestHead::queryParam(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        size_t eq = pair.find('=');
        if (percentDecode(pair.substr(0, eq), true) == name)
            return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
    }
    return {};
}

std::string percentDecode(std::string_view s, bool plusIsSpace) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); i++) {
        // Needs two hex digits after '%', so "%4" at the end or "%G1" is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the byte 'A'.
            out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

HeadScan RequestHeadReader::add(std::string_view bytes) {
    HeadScan scan;
    // Takes at most room() bytes per call and ignores the rest, so buf_ never exceeds maxBytes.
    buf_.append(bytes.substr(0, room()));
    // Resumes at scanned_, so a head that arrives one byte at a time is still scanned in linear
    // time.
    for (; scanned_ < buf_.size(); scanned_++) {
        const size_t i = scanned_;
        if (buf_[i] != '\n') continue;
        // A line end right after another one (CRLF CRLF, or LF LF) ends the head.
        if ((i >= 1 && buf_[i - 1] == '\n') || (i >= 2 && buf_[i - 1] == '\r' && buf_[i - 2] == '\n')) {
            headLength_ = i + 1;
            scan.status = parseHead(std::string_view(buf_).substr(0, headLength_), scan.head);
            return scan;
        }
        // Counted as they arrive, so that a flood of short header lines stops early.
        if (++lines_ > limits_.maxHeaders + 1) {
            scan.status = 431;
            return scan;
        }
    }
    // The buffer is full and no blank line was found, so the head exceeds maxBytes.
    if (room() == 0) scan.status = 431;
    return scan;
}

}  // namespace pavu
