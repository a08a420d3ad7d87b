/*
 * Writes exported images and image sets to disk, picking new names by trying "name", then
 * "name-2", "name-3", ... up to 1000 times, so that an atomic create (O_EXCL open, mkdir,
 * no-replace rename) settles which name is free. Names from the page are cleaned by
 * sanitizeEntryName and cut to 255 bytes at a UTF-8 character boundary. StagedFiles writes a set
 * into a hidden folder named with the process id, then publishes it with one rename; its
 * destructor removes whatever was not published, and removeStaleWorkFolders clears folders that
 * killed runs left behind. Failures are thrown as pavu::Error.
 */
#include "files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/paths.h"
#include "service/error.h"
#include "service/trim.h"
#include "service/utf8.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {

// Upper bound on candidate names per write; once 1000 names are taken the writers throw instead of
// searching further.
constexpr int kMaxAttempts = 1000;
constexpr size_t kMaxNameBytes = 255;  // one file or folder name on common file systems
// Name used for a single image when cleaning leaves nothing of the wished name.
const char* kImageFallback = "Pavu海报.png";

// Paths travel as UTF-8 text; building the path through u8string keeps non-ASCII names intact on
// Windows, where a plain char string would be read in the narrow native encoding.
fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string textOf(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}


// `stem` + `tail`, the stem shortened (at a character boundary) when the name would not fit.
std::string fittedName(const std::string& stem, const std::string& tail) {
    std::string s = stem;
    if (s.size() + tail.size() > kMaxNameBytes) {
        // Example: a 300-byte stem with tail "-2.png" (6 bytes) keeps at most 249 stem bytes; a
        // tail of 255 bytes or more leaves no stem at all.
        size_t keep = tail.size() < kMaxNameBytes ? kMaxNameBytes - tail.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(s[keep]) & 0xC0) == 0x80) keep--;
        // The loop before this steps back while s[keep], the first byte dropped, is a UTF-8
        // continuation byte (10xxxxxx), so the cut lands before a character's lead byte and never
        // splits it.
        s.resize(keep);
    }
    return s + tail;
}

enum class Created { Ok, Exists };

// Writes `bytes` to a new file (`exclusive`) or over any file at `path`; mode 0644.
Created writeFile(const fs::path& path, const std::string& bytes, bool exclusive) {
    // O_EXCL makes "is the name free" and "create it" one step, so two writers can never both
    // claim a name; without it an existing file is truncated and replaced.
    int flags = O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC);
#ifdef _WIN32
    int fd = _wopen(path.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // O_CLOEXEC keeps the descriptor out of any child process started later.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
#endif
    if (fd < 0) {
        // Only an exclusive create reports a taken name back to the caller; every other open
        // failure throws.
        if (exclusive && errno == EEXIST) return Created::Exists;
        throw Error("无法创建文件 " + textOf(path) + "：" + std::strerror(errno));
    }
    size_t done = 0;
    while (done < bytes.size()) {
#ifdef _WIN32
        // _write takes an unsigned count, so each call writes at most 1 GiB; the loop advances
        // `done` by whatever each call wrote, which also covers partial writes.
        int n = _write(fd, bytes.data() + done, static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1 << 30)));
#else
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal before writing anything is retried.
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n < 0) {
            // errno is saved first because the close below may change it.
            int err = errno;
#ifdef _WIN32
            _close(fd);
#else
            ::close(fd);
#endif
            throw Error("写入文件失败 " + textOf(path) + "：" + std::strerror(err));
        }
        done += static_cast<size_t>(n);
    }
#ifdef _WIN32
    int closed = _close(fd);
#else
    int closed = ::close(fd);
#endif
    // close can report a write error that surfaced late, so its result is checked too.
    if (closed != 0) throw Error("写入文件失败 " + textOf(path) + "：" + std::strerror(errno));
    return Created::Ok;
}

// Creates one folder (not its parents), mode 0755; false when it exists already.
bool makeFolder(const fs::path& path) {
#ifdef _WIN32
    std::error_code ec;
    if (fs::create_directory(path, ec)) return true;
    // No error (an existing folder) or file_exists (some other entry) both mean the name is taken,
    // which callers answer by trying the next name.
    if (!ec || ec == std::errc::file_exists) return false;
    throw Error("无法创建文件夹 " + textOf(path) + "：" + ec.message());
#else
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    // EEXIST means any kind of entry already holds the name, not only a folder.
    if (errno == EEXIST) return false;
    throw Error("无法创建文件夹 " + textOf(path) + "：" + std::strerror(errno));
#endif
}

// The name for the `k`th attempt: the name itself first, then "base-2.ext", "base-3.ext", ...
// (the extension kept when `keepExtension`), each made to fit one name's length. A name
// that Windows keeps for a device gets a leading "_" there.
std::string nthName(const std::string& name, int k, bool keepExtension) {
    // Folders pass keepExtension false, so "a.b" becomes "a.b-2"; files split at the last dot, so
    // "poster.png" with k = 3 becomes "poster-3.png".
    size_t dot = keepExtension ? name.rfind('.') : std::string::npos;
    if (dot == std::string::npos) dot = name.size();
    std::string number = k == 1 ? "" : "-" + std::to_string(k);
    std::string fitted = fittedName(name.substr(0, dot), number + name.substr(dot));
#ifdef _WIN32
    // Example: "nul.txt" becomes "_nul.txt"; the underscore goes on the stem, so the number and
    // extension still follow it.
    if (isWindowsDeviceName(fitted)) fitted = fittedName("_" + name.substr(0, dot), number + name.substr(dot));
#endif
    return fitted;
}

// Moves `from` to `to` unless something is there already (then false).
bool renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move fails rather than replace anything at `to`.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
    DWORD err = GetLastError();
    // These errors count as a taken name only when something really exists at `to`; otherwise they
    // are thrown.
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS || err == ERROR_ACCESS_DENIED) {
        std::error_code ec;
        if (fs::exists(to, ec)) return false;
    }
    throw Error("无法移动文件 " + textOf(from) + "：" + std::system_category().message(int(err)));
#else
    // RENAME_NOREPLACE makes the check for a free name and the move a single step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: claim the name first. A folder replaces the empty
        // folder that claims it; a file arrives as a second link.
        if (fs::is_directory(from)) {
            // mkdir claims the name atomically; when it fails for another reason than EEXIST, the
            // error is thrown below.
            if (::mkdir(to.c_str(), 0755) != 0) {
                if (errno == EEXIST) return false;
            } else if (::rename(from.c_str(), to.c_str()) == 0) {
                return true;
            }
        } else if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            // link fails with EEXIST on a taken name; once it succeeds, the staged name is
            // unlinked so the file keeps only its published name.
            return true;
        } else if (errno == EEXIST) {
            return false;
        }
    }
    throw Error("无法移动文件 " + textOf(from) + "：" + std::strerror(errno));
#endif
}

void makeFolderWithParents(const fs::path& path) {
    std::error_code ec;
    // create_directories succeeds when the folder already exists.
    fs::create_directories(path, ec);
    if (ec) throw Error("无法创建文件夹 " + textOf(path) + "：" + ec.message());
}

// A set's file name made safe; "poster-01.png", ... for the `index`th when nothing is left.
std::string folderEntryName(const std::string& name, size_t index) {
    char fallback[32];
    // index counts from 0, so the first file falls back to "poster-01.png"; the hundredth gives
    // "poster-100.png".
    std::snprintf(fallback, sizeof fallback, "poster-%02zu.png", index + 1);
    // k = 1 only fits the length and handles device names; no number is added, so two entries with
    // the same name share one path.
    return nthName(sanitizeEntryName(name, fallback), 1, true);
}

long currentProcessId() {
#ifdef _WIN32
    return long(GetCurrentProcessId());
#else
    return long(::getpid());
#endif
}

bool processRunning(long pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    // Access denied means the process exists but cannot be opened, so it counts as running.
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
#else
    // Signal 0 only probes; EPERM means the process exists under another user, while ESRCH means
    // it is gone.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace

void removeStaleWorkFolders(const std::string& dir, const std::string& prefix, std::chrono::hours maxAge) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    // The shared error code ends the sweep at the first failure of the listing itself.
    for (fs::directory_iterator it(pathOf(dir), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = textOf(it->path().filename());
        if (!name.starts_with(prefix) || it->is_symlink(ec) || !it->is_directory(ec)) continue;
        char* rest = nullptr;
        long pid = std::strtol(name.c_str() + prefix.size(), &rest, 10);
        // Example: ".pavu-staging-1234-0af3b2c1" gives pid 1234 with rest at "-"; a name without
        // leading digits gives 0 and is skipped.
        if (pid <= 0 || *rest != '-') continue;
        std::error_code timeError;
        auto changed = fs::last_write_time(it->path(), timeError);
        // A folder whose time cannot be read, that changed within maxAge, or whose pid is alive is
        // kept.
        if (timeError || now - changed < maxAge || processRunning(pid)) continue;
        std::error_code removeError;
        // Removal errors are ignored; the sweep is best effort.
        fs::remove_all(it->path(), removeError);
    }
}

bool isWindowsDeviceName(const std::string& name) {
    // The device part ends at the first dot; spaces before it do not count.
    std::string base = name.substr(0, name.find('.'));
    // When base is all spaces, npos + 1 wraps to 0 and erases everything; "NUL .txt" gives "NUL".
    base.erase(base.find_last_not_of(' ') + 1);
    std::string upper;
    for (char c : base) upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device) return true;
    // COM1-9 and LPT1-9, also with the superscript digits ¹ ² ³.
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
    // "COM1" leaves "1" and matches; "COM10" leaves "10" and does not; "COM¹" leaves the two UTF-8
    // bytes of ¹.
    std::string digit = upper.substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
}

std::string resolveExportDir(const Settings& s) {
    std::string dir = trimAscii(s.exportDir);
    // A setting that is only spaces counts as unset.
    return dir.empty() ? downloadsDir() : dir;
}

std::string sanitizeEntryName(const std::string& name, const std::string& fallback) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        size_t len = utf8Length(name, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for each byte that starts no valid character
            i++;
            continue;
        }
        char c = name[i];
        // C0 and C1 controls (U+0080-U+009F) steer terminals and mean nothing in a name.
        bool control = (len == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\0') ||
                       (len == 2 && c == '\xC2' && static_cast<unsigned char>(name[i + 1]) < 0xA0);
        // NUL and characters Windows forbids in names become "-"; controls are dropped; everything
        // else is copied as whole characters.
        if (len == 1 && (c == '\0' || std::strchr("\"*/:<>?\\|", c))) out += '-';
        else if (!control) out.append(name, i, len);
        i += len;
    }
    // Example: "  ../a?.png " becomes "  ..-a-.png " in the loop, then trimming the edge
    // characters leaves "a-.png".
    const char* edges = ".- \t\r\n";
    size_t b = out.find_first_not_of(edges);
    // Nothing but edge characters, or an empty name, gives the fallback.
    if (b == std::string::npos) return fallback;
    return out.substr(b, out.find_last_not_of(edges) - b + 1);
}

std::string writeUniqueFile(const std::string& folder, const std::string& name, const std::string& bytes) {
    fs::path dir = pathOf(folder);
    makeFolderWithParents(dir);
    std::string n = sanitizeEntryName(name, kImageFallback);
    for (int k = 1; k <= kMaxAttempts; k++) {
        fs::path candidate = dir / pathOf(nthName(n, k, true));
        // A name taken, even by a concurrent writer, moves on to the next k instead of
        // overwriting.
        if (writeFile(candidate, bytes, true) == Created::Ok) return textOf(candidate);
    }
    throw Error("无法生成唯一文件名，请清理导出目录后重试");
}

void writeReplacingFile(const std::string& path, const std::string& bytes) { writeFile(pathOf(path), bytes, false); }

std::string writeFolderFiles(const std::string& folder, const std::string& folderName, const std::vector<FolderFile>& files) {
    if (files.empty()) throw Error("没有可导出的图片");
    fs::path target;
    // Only the last level is created, so `folder` itself must exist; makeFolder throws when it
    // does not.
    for (int k = 1; k <= kMaxAttempts && target.empty(); k++) {
        fs::path candidate = pathOf(folder) / pathOf(nthName(folderName, k, false));
        if (makeFolder(candidate)) target = candidate;
    }
    if (target.empty()) throw Error("无法创建导出文件夹，请更换目录后重试");
    // Inside the new folder files are written replacing, so a repeated cleaned name keeps only the
    // later image.
    for (size_t i = 0; i < files.size(); i++) writeFile(target / pathOf(folderEntryName(files[i].name, i)), files[i].data, false);
    return textOf(target);
}

StagedFiles::StagedFiles(const std::string& folder) : folder_(folder) {
    fs::path dir = pathOf(folder);
    makeFolderWithParents(dir);
    std::random_device random;
    // The random part, with retries, keeps concurrent stagings in one folder from colliding.
    for (int k = 1; k <= kMaxAttempts && staging_.empty(); k++) {
        // The process id tells a later sweep whether the folder is still in use.
        char name[64];
        // Example: pid 4321 gives ".pavu-staging-4321-" followed by eight hex digits, the form
        // removeStaleWorkFolders parses.
        std::snprintf(name, sizeof name, "%s%ld-%08x", kStagingPrefix, long(currentProcessId()), unsigned(random()));
        if (makeFolder(dir / name)) staging_ = textOf(dir / name);
    }
    if (staging_.empty()) throw Error("无法创建导出文件夹，请更换目录后重试");
}

StagedFiles::~StagedFiles() {
    std::error_code ec;
    // A published folder has cleared staging_, so only unpublished staging (including what
    // publishFile left) is removed.
    if (!staging_.empty()) fs::remove_all(pathOf(staging_), ec);
}

void StagedFiles::add(const std::string& name, const std::string& bytes) {
    // The fallback number follows arrival order; a repeated name overwrites the earlier file yet
    // is recorded again in names_.
    std::string entry = folderEntryName(name, names_.size());
    writeFile(pathOf(staging_) / pathOf(entry), bytes, false);
    names_.push_back(entry);
}

namespace {

bool sameVolume(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    // On Windows, same volume means the same drive or share root name.
    return fs::absolute(a).root_name() == fs::absolute(b).root_name();
#else
    struct stat sa {}, sb {};
    // A path that cannot be stat'ed counts as another volume, which sends publishing down the copy
    // path.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
#endif
}

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end is expected; any other stream failure throws.
    if (!in.good() && !in.eof()) throw Error("无法读取文件 " + textOf(path));
    return bytes;
}

}  // namespace

std::string StagedFiles::publishFolderIn(const std::string& folder, const std::string& folderName) {
    if (names_.empty()) throw Error("没有可导出的图片");
    // The copy is staged and published by a second StagedFiles in the target; this one's staging
    // is then removed by its destructor.
    if (!sameVolume(pathOf(staging_), pathOf(folder))) {
        // A rename cannot cross volumes: stage a copy beside the target instead.
        StagedFiles there(folder);
        for (const std::string& name : names_) there.add(name, readWholeFile(pathOf(staging_) / pathOf(name)));
        return there.publishFolder(folderName);
    }
    for (int k = 1; k <= kMaxAttempts; k++) {
        fs::path candidate = pathOf(folder) / pathOf(nthName(folderName, k, false));
        // On success the staging folder itself becomes the published folder, so staging_ is
        // cleared to keep the destructor from deleting it.
        if (renameNoReplace(pathOf(staging_), candidate)) {
            staging_.clear();
            return textOf(candidate);
        }
    }
    throw Error("无法创建导出文件夹，请更换目录后重试");
}

std::string StagedFiles::publishFile() {
    if (names_.empty()) throw Error("没有可导出的图片");
    // Only the last name written is published; earlier files stay in staging and are removed with
    // it.
    const std::string& name = names_.back();
    for (int k = 1; k <= kMaxAttempts; k++) {
        fs::path candidate = pathOf(folder_) / pathOf(nthName(name, k, true));
        if (renameNoReplace(pathOf(staging_) / pathOf(name), candidate)) return textOf(candidate);
    }
    throw Error("无法生成唯一文件名，请清理导出目录后重试");
}

}  // namespace pavu
