/*
 * Lexical and on-disk checks for slash-separated relative paths from update packages. cleanPath
 * normalises a path as text. localPath and linkStaysInside build on it to refuse paths and link
 * targets that are absolute, contain a backslash, colon or NUL, or climb above their root.
 * linkStaysInsideFolder also follows links that already exist under a real folder. quote escapes
 * strings for messages.
 */
#include "relpath.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "service/utf8_path.h"

namespace pavu::update {

// Drops empty and "." segments and resolves ".." against the segment before it. A leading ".." is
// kept in a relative path but dropped at the root. Examples: "a/../../b" gives "../b", "/../x"
// gives "/x", and "" gives ".".
std::string cleanPath(const std::string& path) {
    bool rooted = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); k++) out += (k ? "/" : "") + parts[k];
    return out.empty() ? "." : out;
}

std::optional<std::string> localPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return std::nullopt;
    if (path.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return std::nullopt;
    std::string c = cleanPath(path);
    // Paths that clean to the root itself or climb out of it are refused. The cleaned form is
    // returned so that callers can compare it with the input.
    if (c == "." || c == ".." || c.rfind("../", 0) == 0) return std::nullopt;
    return c;
}

bool linkStaysInside(const std::string& linkPath, const std::string& target) {
    if (target.empty() || target[0] == '/') return false;
    if (target.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return false;
    size_t slash = linkPath.rfind('/');
    // The target is resolved against the link's own directory. For link "a/b", target "../x"
    // cleans to "x" and passes, while "../../x" cleans to "../x" and fails.
    std::string dir = slash == std::string::npos ? "" : linkPath.substr(0, slash + 1);
    std::string resolved = cleanPath(dir + target);
    return resolved != ".." && resolved.rfind("../", 0) != 0;
}

bool linkStaysInsideFolder(const std::filesystem::path& root, const std::string& linkPath, const std::string& target) {
    namespace fs = std::filesystem;
    constexpr int kMaxHops = 40;
    if (!linkStaysInside(linkPath, target)) return false;
    auto split = [](const std::string& path) {
        std::deque<std::string> parts;
        size_t i = 0;
        while (i <= path.size()) {
            size_t j = std::min(path.find('/', i), path.size());
            if (j > i) parts.push_back(path.substr(i, j - i));
            i = j + 1;
        }
        return parts;
    };
    std::deque<std::string> at = split(linkPath);  // where we are, below root, never through a link
    at.pop_back();
    std::deque<std::string> todo = split(target);
    int hops = 0;
    while (!todo.empty()) {
        std::string part = todo.front();
        todo.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(part);
        fs::path here = root;
        for (const auto& p : at) here /= utf8Path(p);
        std::error_code ec;
        // Parts that are missing or are not links count as plain entries. A link is swapped for
        // its target's parts, resolved from its parent, and this gives up after 40 links or on an
        // unreadable, empty, absolute or ill-formed target.
        if (!fs::is_symlink(fs::symlink_status(here, ec))) continue;
        std::u8string link = fs::read_symlink(here, ec).generic_u8string();
        std::string next(link.begin(), link.end());
        if (ec || ++hops > kMaxHops || next.empty() || next[0] == '/' ||
            next.find_first_of(std::string("\\:\0", 3)) != std::string::npos)
            return false;
        at.pop_back();
        auto more = split(next);
        todo.insert(todo.begin(), more.begin(), more.end());
    }
    return true;
}

// Escapes the quote, the backslash and common control characters, and writes other control bytes
// as \xNN. Bytes from 0x80 up pass through unchanged, so UTF-8 names stay readable.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace pavu::update
