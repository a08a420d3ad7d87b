/*
 * Produces the release files from program folders: a full gzip tar package, one delta package per
 * earlier folder, and a JSON manifest with each package's address, size and signature. Folders are
 * listed depth first in sorted name order, so each parent comes before its contents, and special
 * files and names that localPath rejects are refused. Links are checked so they cannot leave the
 * folder. A delta package is a header, the length-prefixed deflated JSON index and then the
 * payloads in index order, which is the order applyDelta reads them in. Signatures cover each
 * package's SHA-256 digest.
 */
#include "release.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "service/error.h"
#include "update/format/delta.h"
#include "update/format/relpath.h"
#include "update/format/stream.h"
#include "update/format/tar.h"

namespace fs = std::filesystem;

namespace pavu::release {

using namespace update;

namespace {

struct Item {
    std::string path;  // "/"-separated, relative to the folder
    fs::path disk;
    fs::file_type type;
};

// Children are sorted by file name, so package order does not depend on the directory listing, and
// each folder's entries follow the folder itself. Links to folders are not entered, because the
// type comes from symlink_status.
void walk(const fs::path& root, const std::string& prefix, std::vector<Item>& out) {
    std::vector<fs::directory_entry> children;
    for (const auto& e : fs::directory_iterator(root / fs::path(prefix))) children.push_back(e);
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& e : children) {
        std::string rel = (prefix.empty() ? "" : prefix + "/") + e.path().filename().generic_string();
        auto type = e.symlink_status().type();
        // Sockets, devices, pipes and other special files stop the release.
        if (type != fs::file_type::regular && type != fs::file_type::directory && type != fs::file_type::symlink)
            throw Error(e.path().string() + " is neither a file, a folder nor a link");
        if (!localPath(rel)) throw Error("unusable name " + quote(rel));
        out.push_back({rel, e.path(), type});
        if (type == fs::file_type::directory) walk(root, rel, out);
    }
}

std::vector<Item> listFolder(const std::string& dir) {
    if (!fs::is_directory(dir)) throw Error(dir + " is not a folder");
    std::vector<Item> items;
    walk(dir, "", items);
    return items;
}

// The folder's other links are followed too: "d/up -> .." makes "esc -> d/up/.." leave it.
std::string linkTarget(const std::string& root, const Item& it) {
    std::string target = fs::read_symlink(it.disk).generic_string();
    if (!linkStaysInsideFolder(root, it.path, target)) throw Error("link " + quote(it.path) + " points outside the folder");
    return target;
}

// fs::status follows links, but it is only called here for files and folders; only the low nine
// permission bits are kept.
uint32_t modeOf(const fs::path& p) { return static_cast<uint32_t>(fs::status(p).permissions()) & 0777; }

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw Error("cannot read " + p.string());
    // The whole file is read into memory.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The version becomes part of package file names, so only letters, digits and ". - + _" are
// accepted; "1.2.0-rc1" passes, "1.2/3" is refused.
void checkVersionText(const std::string& v) {
    bool ok = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == '_';
    });
    if (!ok) throw Error("unusable version text " + quote(v));
}

}  // namespace

void writeFullPackage(const std::string& appDir, const std::string& outPath) {
    auto items = listFolder(appDir);
    FileSink file(outPath);
    Deflater gz(file, Wrapping::Gzip);
    TarWriter tar(gz);
    for (const auto& it : items) {
        if (it.type == fs::file_type::directory) tar.addDir(it.path, modeOf(it.disk));
        else if (it.type == fs::file_type::symlink) tar.addLink(it.path, linkTarget(appDir, it));
        else tar.addFile(it.path, modeOf(it.disk), it.disk);
    }
    // Finished from the inside out, so the tar trailer goes through gzip before the gzip trailer
    // and the file close.
    tar.finish();
    gz.finish();
    file.close();
}

void writeDeltaPackage(const std::string& fromDir, const std::string& fromVersion, const std::string& toDir,
                       const std::string& toVersion, const std::string& outPath) {
    // Installed files by path and by content, to copy unchanged or moved files.
    std::map<std::string, std::string> oldByPath, oldByHash;
    for (const auto& it : listFolder(fromDir)) {
        if (it.type != fs::file_type::regular) continue;
        std::string hash = hexOf(sha256File(it.disk));
        oldByPath[it.path] = hash;
        // emplace keeps an existing key, so for identical content the first path in walk order is
        // the copy source.
        oldByHash.emplace(hash, it.path);
    }

    DeltaIndex index{fromVersion, toVersion, {}};
    // Payloads go to a side file first, because the index that precedes them is complete only
    // after every entry is done.
    std::string dataPath = outPath + ".data";
    FileSink data(dataPath);
    for (const auto& it : listFolder(toDir)) {
        DeltaEntry e;
        e.path = it.path;
        if (it.type == fs::file_type::directory) {
            e.dir = true;
        } else if (it.type == fs::file_type::symlink) {
            e.link = linkTarget(toDir, it);
        } else {
            std::string bytes = readFile(it.disk);
            Sha256 h;
            h.add(bytes.data(), bytes.size());
            e.sha256 = hexOf(h.finish());
            e.size = bytes.size();
            e.mode = modeOf(it.disk);
            auto same = oldByPath.find(it.path);
            auto moved = oldByHash.find(e.sha256);
            std::string payload;
            // A file unchanged at its path, or found at another path, is copied with no payload
            // (e.data 0). Otherwise it is deflated, and if the path existed before, a patch is
            // tried instead; a 300-byte patch beats 4000 deflated bytes and sets e.from.
            if (same != oldByPath.end() && same->second == e.sha256) {
                e.from = it.path;
            } else if (moved != oldByHash.end()) {
                e.from = moved->second;
            } else {
                payload = deflateRaw(bytes);
                if (same != oldByPath.end()) {
                    std::string patch = makePatch(readFile(fs::path(fromDir) / it.path), bytes);
                    if (patch.size() < payload.size()) {
                        payload = std::move(patch);
                        e.from = it.path;
                    }
                }
            }
            e.data = payload.size();
            data.write(payload.data(), payload.size());
        }
        index.entries.push_back(std::move(e));
    }
    data.close();

    // The header is followed by the packed index length as an unsigned varint, so a reader can
    // find where the payloads start.
    std::string packed = deflateRaw(indexToJson(index).dump());
    std::string head(kDeltaHeader);
    putUvarint(head, packed.size());
    FileSink out(outPath);
    out.write(head.data(), head.size());
    out.write(packed.data(), packed.size());
    FileSegment rest(dataPath, 0, fs::file_size(dataPath));
    char buf[1 << 15];
    while (size_t got = rest.read(buf, sizeof buf)) out.write(buf, got);
    out.close();
    fs::remove(dataPath);
}

PackageRef describePackage(const std::string& path, const SigningKey& key, const std::string& url) {
    Digest d = sha256File(path);
    // The signature covers the 32-byte digest, not the file itself; version is left empty for the
    // caller to fill in.
    std::string sig = key.sign(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
    return {"", url, static_cast<int64_t>(fs::file_size(path)), base64Encode(sig)};
}

Result makeRelease(const Options& o) {
    checkVersionText(o.version);
    SigningKey key = SigningKey::load(o.keyPath);
    fs::create_directories(o.outDir);
    // Trailing slashes are stripped, so a base URL ending in "/" still gets exactly one slash
    // before each file name.
    std::string base = o.baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();

    Result r;
    std::string fullName = "pavu-" + o.version + "-windows-amd64.tar.gz";
    r.fullPackage = (fs::path(o.outDir) / fullName).string();
    writeFullPackage(o.appDir, r.fullPackage);
    PackageRef full = describePackage(r.fullPackage, key, base + "/" + fullName);

    r.manifest.version = o.version;
    r.manifest.notes = o.notes;
    r.manifest.date = o.date;
    r.manifest.url = full.url;
    r.manifest.size = full.size;
    r.manifest.signature = full.signature;
    // ref.version records the version each delta starts from.
    for (const auto& [fromVersion, fromDir] : o.earlier) {
        checkVersionText(fromVersion);
        std::string name = "pavu-" + fromVersion + "-to-" + o.version + "-windows-amd64.delta";
        std::string path = (fs::path(o.outDir) / name).string();
        writeDeltaPackage(fromDir, fromVersion, o.appDir, o.version, path);
        PackageRef ref = describePackage(path, key, base + "/" + name);
        ref.version = fromVersion;
        r.manifest.deltas.push_back(ref);
        r.deltaPackages.push_back(path);
    }
    r.manifestPath = (fs::path(o.outDir) / kManifestName).string();
    std::string text = manifestToJson(r.manifest).dump(2) + "\n";
    FileSink m(r.manifestPath);
    m.write(text.data(), text.size());
    m.close();
    return r;
}

}  // namespace pavu::release
