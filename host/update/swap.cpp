/*
 * Replaces the program folder's top-level entries with those of a prepared update folder, using
 * renames. swapIn first sets aside entries named in the installed-entry list that the update
 * lacks. It then writes a new list into the update folder, and for each new entry moves any
 * existing one aside and moves the new one in. A Journal records every rename, so on failure they
 * are reversed in reverse order. Set-aside names carry a dot prefix and the process id; they are
 * deleted after success, and removeLeftovers clears those belonging to other processes. Renames
 * are retried while the system reports the entry in use.
 */
#include "swap.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "format/relpath.h"
#include "log.h"
#include "platform/error_text.h"
#include "service/error.h"
#include "service/utf8_path.h"

namespace fs = std::filesystem;

namespace pavu::update {

namespace {

bool present(const fs::path& p) {
    std::error_code ec;
    // symlink_status makes a dangling link count as present, and any error counts as absent.
    return fs::exists(fs::symlink_status(p, ec));
}

#ifdef _WIN32
// The C++ libraries translate Windows' in-use errors differently (MinGW's reports an
// input/output error): rename through the system and read its own code.
bool renameOnce(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // Returns true only for the in-use codes. On success ec is clear and the result is false,
    // which ends the retry loop.
    ec.clear();
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
    DWORD code = GetLastError();
    ec.assign(static_cast<int>(code), std::system_category());
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}
#else
// Whether the rename failed because the entry is in use.
bool renameOnce(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // Permission errors are counted as in use too, so they are retried before failing.
    fs::rename(from, to, ec);
    return ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy ||
           ec == std::errc::permission_denied;
}
#endif

// Renames, retrying while the entry is in use.
void moveEntry(const fs::path& from, const fs::path& to, const SwapOptions& o) {
    // A failure that is not "in use" stops the loop at once. After the last try ec holds the last
    // error, and any error left in ec is thrown. With busyTries at 5, for example, there are at
    // most four pauses.
    std::error_code ec;
    for (int i = 0; i < o.busyTries; i++) {
        if (i) std::this_thread::sleep_for(o.busyPause);
        if (!renameOnce(from, to, ec)) break;
    }
    if (ec) throw Error("moving " + quote(pathUTF8(from)) + " to " + quote(pathUTF8(to)) + ": " + errorText(ec));
}

struct Move {
    fs::path from, to;
};

class Journal {
public:
    explicit Journal(const SwapOptions& o) : o_(o) {}
    void move(const fs::path& from, const fs::path& to) {
        moveEntry(from, to, o_);
        // A move is recorded only after the rename succeeds, so undo never reverses a rename that
        // did not happen.
        done_.push_back({from, to});
    }
    // A set-aside name still taken by an earlier install of this process is cleared first.
    fs::path setAside(const std::string& name) {
        fs::path aside = o_.programDir / utf8Path(setAsideName(name, o_.pid));
        if (present(aside)) {
            std::error_code ec;
            // A failed removal is ignored here; the move below then reports the problem.
            fs::remove_all(aside, ec);
        }
        move(o_.programDir / utf8Path(name), aside);
        asides_.push_back(aside);
        return aside;
    }
    // Reverse order matters: a new entry leaves a name before the set-aside original returns to
    // it. Errors are collected rather than thrown so that every move is attempted, and the text is
    // appended to the original failure.
    std::string undo() {
        std::string errors;
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            try {
                moveEntry(it->to, it->from, o_);
            } catch (const std::exception& e) {
                errors += "; returning installed update " + quote(pathUTF8(it->from.filename())) + ": " + e.what();
            }
        }
        return errors;
    }
    const std::vector<fs::path>& asides() const { return asides_; }

private:
    // A reference: the options must outlive the journal.
    const SwapOptions& o_;
    std::vector<Move> done_;
    std::vector<fs::path> asides_;
};

std::vector<std::string> topLevel(const fs::path& dir) {
    std::vector<std::string> names;
    // Iterating without an error code throws when the folder cannot be read. The list file is left
    // out because swapIn writes it separately.
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = pathUTF8(e.path().filename());
        if (n != kEntryList) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> readList(const fs::path& file) {
    // A missing list, as on a first install, means nothing is set aside as leftover.
    if (!present(file)) return {};
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (!in && !in.eof()) {
        logLine("updater: cannot read the installed-entry list: " + pathUTF8(file));
        return {};
    }
    return parseEntryList(text);
}

}  // namespace

// Both LF and CRLF lines are accepted. Names containing a separator, NUL or CR, as well as ".",
// ".." and the list's own name, are skipped, so every kept name is a direct child of the program
// folder.
std::vector<std::string> parseEntryList(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string line = text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        i = j + 1;
        if (line.empty() || line == "." || line == ".." || line == kEntryList ||
            line.find_first_of(std::string("/\\\0\r\n", 5)) != std::string::npos)
            continue;
        out.push_back(line);
    }
    return out;
}

long currentProcessId() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

// For example, "app.exe" with pid 1234 becomes ".app.exe.old-1234".
std::string setAsideName(const std::string& name, long pid) { return "." + name + ".old-" + std::to_string(pid); }

void swapIn(const SwapOptions& o) {
    const fs::path& F = o.programDir;
    std::vector<std::string> fresh = topLevel(o.newDir);
    if (fresh.empty()) throw Error("the update is empty");
    std::set<std::string> freshSet(fresh.begin(), fresh.end());

    Journal journal(o);
    std::vector<std::string> kept;
    for (const auto& name : readList(F / kEntryList)) {
        // Entries the update still has are replaced in the second loop. The running entry and
        // entries already gone are not touched.
        if (!present(F / utf8Path(name)) || freshSet.count(name) || name == o.runningEntry) continue;
        try {
            journal.setAside(name);
        } catch (const std::exception& e) {
            // Failing to set an entry aside is not fatal. The name is kept in the new list so a
            // later install tries it again.
            logLine("updater: leaving " + quote(name) + " in place although the update no longer has it: " + e.what());
            kept.push_back(name);
        }
    }

    try {
        std::string list;
        for (const auto& n : fresh) list += n + "\n";
        for (const auto& n : kept) list += n + "\n";
        std::ofstream out(o.newDir / kEntryList, std::ios::binary | std::ios::trunc);
        out << list;
        out.close();
        if (!out) throw Error("cannot write the installed-entry list");

        // The list is moved in last, together with the entries, so the folder only gets it during
        // the swap.
        fresh.push_back(kEntryList);
        for (const auto& name : fresh) {
            if (present(F / utf8Path(name))) journal.setAside(name);
            journal.move(o.newDir / utf8Path(name), F / utf8Path(name));
        }
    } catch (const std::exception& e) {
        // The undo errors are appended to the original message, so a partial rollback is visible.
        throw Error(e.what() + journal.undo());
    }

    for (const auto& aside : journal.asides()) {
        std::error_code ec;
        fs::remove_all(aside, ec);  // what is still in use goes at the next start
    }
}

// A candidate name must start with ".", contain ".old-" at index 2 or later, and end in 1 to 10
// digits that are not this process's id. For ".app.exe.old-1234", rfind gives 8 and the digits are
// "1234". Errors, including a folder that cannot be read, are ignored.
void removeLeftovers(const fs::path& programDir, long pid) {
    std::error_code ec;
    const std::string own = std::to_string(pid);
    for (const auto& e : fs::directory_iterator(programDir, ec)) {
        std::string n = pathUTF8(e.path().filename());
        if (n.size() < 2 || n[0] != '.') continue;
        size_t at = n.rfind(".old-");
        if (at == std::string::npos || at < 2) continue;
        std::string digits = n.substr(at + 5);
        if (digits.empty() || digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), ::isdigit) ||
            digits == own)
            continue;
        std::error_code rm;
        fs::remove_all(e.path(), rm);
    }
}

}  // namespace pavu::update
