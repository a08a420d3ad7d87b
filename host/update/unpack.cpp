/*
 * Builds a new program folder from either a gzip tar package or a delta package, and every entry
 * is created through AppFolder so nothing is written through a link. unpackArchive streams tar
 * entries straight to disk and caps the summed file sizes as it goes. applyDelta first checks the
 * summed index sizes against kMaxUnpacked, then walks the entries in index order while advancing a
 * data offset by each entry's payload length. Each delta file is written through CheckedFile,
 * which caps and hashes the output so it can be compared with the index. Links are checked when
 * made and again after all entries exist.
 */
#include "unpack.h"

#include <fstream>
#include <utility>
#include <vector>

#include "format/crypto.h"
#include "format/delta.h"
#include "format/relpath.h"
#include "format/stream.h"
#include "format/tar.h"
#include "service/error.h"
#include "service/utf8_path.h"

namespace fs = std::filesystem;

namespace pavu::update {

namespace {

// Creates entries below `root` without ever following a link on the way. `kind` names the
// package in messages ("update archive", "delta update").
class AppFolder {
public:
    AppFolder(fs::path root, std::string kind) : root_(std::move(root)), kind_(std::move(kind)) {}

    // An existing folder is kept; any other entry at that spot, including a link, is removed
    // first, so the new folder never stands behind a link.
    void makeDir(const std::string& rel) {
        fs::path p = prepare(rel);
        auto st = fs::symlink_status(p);
        if (fs::is_directory(st)) return;
        if (fs::exists(st)) fs::remove(p);
        fs::create_directory(p);
    }

    // The target is followed through the links made so far.
    void makeLink(const std::string& rel, const std::string& target) {
        // The check runs before creation, so a link that leads outside never exists on disk; the
        // pair is recorded for checkLinks.
        checkLink(rel, target);
        fs::path p = fresh(rel);
        fs::create_symlink(utf8Path(target), p);
        links_.emplace_back(rel, target);
    }

    // A later link can change where an earlier one leads: once everything is in place,
    // each is followed again.
    void checkLinks() const {
        for (const auto& [rel, target] : links_) checkLink(rel, target);
    }

    // A path where a new file can be created (parents made, an old entry removed).
    fs::path fresh(const std::string& rel) {
        // A file or link in the way is deleted, and fs::remove on a link removes only the link; a
        // folder in the way is refused rather than emptied.
        fs::path p = prepare(rel);
        auto st = fs::symlink_status(p);
        if (fs::is_directory(st)) throw Error(quote(rel) + " is already a folder");
        if (fs::exists(st) || fs::is_symlink(st)) fs::remove(p);
        return p;
    }

private:
    void checkLink(const std::string& rel, const std::string& target) const {
        if (!linkStaysInsideFolder(root_, rel, target))
            throw Error(kind_ + " link " + quote(rel) + " points outside the app");
    }

    // Makes the parent folders of `rel`, refusing any that is a link.
    fs::path prepare(const std::string& rel) {
        // Walks `rel` one component at a time from root_; each parent gets symlink_status, so a
        // link stops the write instead of being followed. For "bin/lib/x.dll", root/bin and
        // root/bin/lib are checked or created and root/bin/lib/x.dll is returned unchecked, for
        // the caller to handle.
        fs::path p = root_;
        fs::path relPath = utf8Path(rel);
        for (auto it = relPath.begin(); it != relPath.end(); ++it) {
            if (std::next(it) == relPath.end()) return p / *it;
            p /= *it;
            auto st = fs::symlink_status(p);
            if (fs::is_symlink(st)) throw Error("the update writes through the link " + quote(rel));
            if (!fs::exists(st)) fs::create_directory(p);
            else if (!fs::is_directory(st)) throw Error(quote(rel) + " is inside a file");
        }
        // Reached only when `rel` has no components, so the root itself comes back.
        return p;
    }

    fs::path root_;
    std::string kind_;
    // Every link made so far, as (relative path, target), in creation order.
    std::vector<std::pair<std::string, std::string>> links_;
};

// Writes one new file while counting and hashing it; refuses to grow past `limit`.
class CheckedFile : public Sink {
public:
    CheckedFile(const fs::path& p, uint64_t limit, std::string name)
        : file_(p), limit_(limit), name_(std::move(name)) {}
    void write(const char* data, size_t n) override {
        // Written as a subtraction so the sum cannot overflow; count_ never passes limit_. With
        // limit 100 and 90 written, a 20-byte write is refused, and its message begins "the delta
        // update", so applyDelta rethrows it unchanged.
        if (n > limit_ - count_) throw Error("the delta update made " + name_ + " wrong");
        file_.write(data, n);
        hash_.add(data, n);
        count_ += n;
    }
    void close() { file_.close(); }
    uint64_t count() const { return count_; }
    // Finishes the hash, so call it only after the last write.
    std::string hex() { return hexOf(hash_.finish()); }

private:
    FileSink file_;
    Sha256 hash_;
    uint64_t limit_, count_ = 0;
    std::string name_;
};

// Only the owner, group and other rwx bits are kept: 04755 from a package becomes 0755.
void setMode(const fs::path& p, uint32_t mode) { fs::permissions(p, static_cast<fs::perms>(mode & 0777)); }

// Copies in 32 KiB chunks until read returns 0.
void pump(Source& in, Sink& out) {
    char buf[1 << 15];
    while (size_t got = in.read(buf, sizeof buf)) out.write(buf, got);
}

}  // namespace

void unpackArchive(const std::filesystem::path& packagePath, const fs::path& app, uint64_t maxTotal) {
    fs::create_directory(app);
    AppFolder folder(app, "update archive");
    FileSegment file(packagePath, 0, fs::file_size(packagePath));
    Inflater gz(file, Wrapping::Gzip);
    TarReader tar(gz);
    TarEntry e;
    uint64_t total = 0;
    while (tar.next(e)) {
        auto rel = localPath(e.name);
        if (!rel) throw Error("invalid path in update archive: " + quote(e.name));
        // Tar type flags: '5' is a folder, '2' a symbolic link, '0' a regular file; any other
        // type, such as a hard link, is refused.
        if (e.type == '5') {
            folder.makeDir(*rel);
        } else if (e.type == '2') {
            folder.makeLink(*rel, e.linkTarget);
        } else if (e.type == '0') {
            // Only regular file sizes count towards maxTotal. The check is written so the sum
            // cannot overflow.
            if (e.size > maxTotal - total)
                throw Error("update archive unpacks to more than " + std::to_string(maxTotal) + " bytes");
            total += e.size;
            fs::path p = folder.fresh(*rel);
            FileSink out(p);
            char buf[1 << 15];
            while (size_t got = tar.readBody(buf, sizeof buf)) out.write(buf, got);
            out.close();
            // The mode is set after the file is closed, so it also applies to read-only modes.
            setMode(p, e.mode);
        } else {
            throw Error("unsupported entry in update archive: " + quote(e.name));
        }
    }
    folder.checkLinks();
}

void applyDelta(const std::filesystem::path& deltaPath, const fs::path& installed, const fs::path& app, const std::string& from,
                const std::string& to) {
    DeltaPackage pkg = openDelta(deltaPath);
    // Both versions must match, so a delta built from another installed version is refused before
    // anything is written.
    if (pkg.index.from != from || pkg.index.version != to)
        throw Error("the delta updates " + pkg.index.from + " to " + pkg.index.version + ", not " + from + " to " + to);
    uint64_t total = 0;
    // The whole index is summed first, so an oversized delta fails before any file is created.
    for (const auto& e : pkg.index.entries) {
        if (e.size > kMaxUnpacked - total)
            throw Error("the delta update unpacks to more than " + std::to_string(kMaxUnpacked) + " bytes");
        total += e.size;
    }
    fs::create_directory(app);
    AppFolder folder(app, "delta update");
    // Payloads lie back to back after dataOffset in index order, so the offset grows by e.data for
    // every entry, as the release tool wrote them.
    uint64_t offset = pkg.dataOffset;
    for (const auto& e : pkg.index.entries) {
        if (e.dir) {
            folder.makeDir(e.path);
        } else if (!e.link.empty()) {
            folder.makeLink(e.path, e.link);
        } else {
            fs::path src = installed / utf8Path(e.from);
            // With e.from set, the installed source must be a regular file itself, not a link to
            // one.
            if (!e.from.empty() && !fs::is_regular_file(fs::symlink_status(src)))
                throw Error(e.from + " is not a file");
            fs::path p = folder.fresh(e.path);
            CheckedFile out(p, e.size, e.path);
            try {
                // Three cases: a patch of e.data bytes applied to the installed file, a plain copy
                // of the installed file, or raw deflate data inflated from the package.
                if (!e.from.empty() && e.data) {
                    applyPatch(src, deltaPath, offset, e.data, e.size, out);
                } else if (!e.from.empty()) {
                    FileSegment in(src, 0, fs::file_size(src));
                    pump(in, out);
                } else {
                    FileSegment data(deltaPath, offset, e.data);
                    Inflater in(data, Wrapping::Raw);
                    pump(in, out);
                }
            } catch (const Error& err) {
                std::string why = err.what();
                // Messages that already begin "the delta update" pass unchanged; any other error
                // is wrapped with the entry path.
                if (why.rfind("the delta update", 0) == 0) throw;
                throw Error("the delta update is damaged: " + quote(e.path) + ": " + why);
            }
            out.close();
            // The count check catches output that is too short; output that is too long was
            // already stopped by CheckedFile.
            if (out.count() != e.size || out.hex() != e.sha256)
                throw Error("the delta update made " + e.path + " wrong");
            setMode(p, e.mode);
        }
        offset += e.data;
    }
    // Re-run because a link made later can change where an earlier one resolves.
    folder.checkLinks();
}

}  // namespace pavu::update
