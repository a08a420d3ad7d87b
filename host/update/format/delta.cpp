/*
 * Reads, checks and builds the parts of a delta update. A package is a header line, a uvarint
 * length, a raw-deflated JSON index of that many bytes, and then the entries' data, which must
 * fill the rest of the file. openDelta checks that whole layout before anything is used.
 * applyPatch rebuilds one file from an installed file and a binary difference, and makePatch
 * encodes such a difference as a small header plus three raw-deflated streams: control triples,
 * byte sums and literal bytes.
 */
#include "delta.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "relpath.h"
#include "service/error.h"
#include "service/json_reader.h"
#include "service/utf8_path.h"

namespace pavu::update {

namespace {

// Every damage message starts with "the delta update", and openDelta relies on that prefix to tell
// its own errors from lower-level ones.
[[noreturn]] void damaged(const std::string& why) { throw Error("the delta update is damaged: " + why); }

// Fields that hold their default are left out, and indexFromJson reads missing fields back with
// the same defaults, so an index survives a round trip.
Json entryToJson(const DeltaEntry& e) {
    Json j = {{"path", e.path}};
    if (e.dir) j["dir"] = true;
    if (!e.link.empty()) j["link"] = e.link;
    if (e.mode) j["mode"] = e.mode;
    if (e.size) j["size"] = e.size;
    if (!e.sha256.empty()) j["sha256"] = e.sha256;
    if (!e.from.empty()) j["from"] = e.from;
    if (e.data) j["data"] = e.data;
    return j;
}

template <class T>
T get(const Json& j, const char* key, T fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    try {
        return it->get<T>();
    } catch (const std::exception&) {
        damaged(std::string("\"") + key + "\" has the wrong type");
    }
}

bool isHex64(const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The path must already be clean: localPath has to return it unchanged, so "a//b" or "a/./b"
// counts as damage rather than being normalised. Directories and links carry no bytes. A file
// needs a source (a path in from, data bytes, or both) and a 64-character lowercase hex SHA-256.
void checkEntry(const DeltaEntry& e) {
    auto local = localPath(e.path);
    if (!local || *local != e.path) damaged("invalid path " + quote(e.path));
    if (e.dir || !e.link.empty()) {
        if (e.dir && !e.link.empty()) damaged(quote(e.path) + " is both a directory and a link");
        if (!e.from.empty() || e.data) damaged(quote(e.path) + " has file data");
        if (!e.link.empty() && !linkStaysInside(e.path, e.link))
            throw Error("delta update link " + quote(e.path) + " points outside the app");
        return;
    }
    if (e.from.empty() && e.data == 0) damaged(quote(e.path) + " has no source");
    if (!e.from.empty()) {
        auto from = localPath(e.from);
        if (!from || *from != e.from) damaged("invalid source path " + quote(e.from));
    }
    if (!isHex64(e.sha256)) damaged(quote(e.path) + " has no valid SHA-256");
}

DeltaIndex indexFromJson(const Json& j) {
    if (!j.is_object()) damaged("the index is not an object");
    DeltaIndex index;
    index.from = get<std::string>(j, "from", "");
    index.version = get<std::string>(j, "version", "");
    auto it = j.find("entries");
    if (it == j.end() || !it->is_array()) damaged("the index has no entries");
    for (const Json& je : *it) {
        if (!je.is_object()) damaged("an entry is not an object");
        DeltaEntry e;
        e.path = get<std::string>(je, "path", "");
        e.dir = get<bool>(je, "dir", false);
        e.link = get<std::string>(je, "link", "");
        // Only the rwx bits for owner, group and others are kept; setuid, setgid, sticky and type
        // bits are dropped.
        e.mode = get<uint32_t>(je, "mode", 0) & 0777;
        e.size = get<uint64_t>(je, "size", 0);
        e.sha256 = get<std::string>(je, "sha256", "");
        e.from = get<std::string>(je, "from", "");
        e.data = get<uint64_t>(je, "data", 0);
        index.entries.push_back(std::move(e));
    }
    return index;
}

}  // namespace

Json indexToJson(const DeltaIndex& index) {
    Json entries = Json::array();
    for (const auto& e : index.entries) entries.push_back(entryToJson(e));
    return {{"from", index.from}, {"version", index.version}, {"entries", entries}};
}

DeltaPackage openDelta(const std::filesystem::path& path) {
    std::error_code ec;
    uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) throw Error("cannot read " + pathUTF8(path) + ": " + ec.message());
    FileSegment in(path, 0, fileSize);
    std::string header(kDeltaHeader.size(), '\0');
    // A file shorter than the 13-byte header and a file with any other first line are both
    // reported as not a delta update, not as damage.
    if (fileSize < header.size()) throw Error("not a delta update");
    readFull(in, header.data(), header.size());
    if (header != kDeltaHeader) throw Error("not a delta update");

    DeltaPackage pkg;
    try {
        uint64_t len = readUvarint(in);
        if (len > in.remaining()) damaged("the index runs past the end");
        uint64_t indexStart = fileSize - in.remaining();
        FileSegment indexData(path, indexStart, len);
        std::string text = inflateRaw(indexData, kMaxDeltaIndex);
        Json index = parseJson(text);
        if (index.is_discarded()) damaged("the index is not JSON");
        pkg.index = indexFromJson(index);
        pkg.dataOffset = indexStart + len;
    } catch (const Json::exception& e) {
        damaged(std::string("the index is not JSON: ") + e.what());
    } catch (const Error& e) {
        if (std::string(e.what()).rfind("the delta update", 0) == 0) throw;
        damaged(e.what());
    }

    std::set<std::string> seen;
    uint64_t total = 0;
    for (const auto& e : pkg.index.entries) {
        checkEntry(e);
        // checkEntry has already required clean form, so two spellings of one path cannot both get
        // past this test.
        if (!seen.insert(e.path).second) damaged("duplicate path " + quote(e.path));
        // The test subtracts from what is left, so the running total cannot overflow. Example:
        // with 100 data bytes, entries of 60 and 50 fail on the second, because 50 > 100 - 60.
        if (e.data > fileSize - pkg.dataOffset - total) damaged("the entries' data do not fill the package");
        total += e.data;
    }
    if (total != fileSize - pkg.dataOffset) damaged("the entries' data do not fill the package");
    return pkg;
}

void applyPatch(const std::filesystem::path& oldPath, const std::filesystem::path& deltaPath, uint64_t offset, uint64_t length,
                uint64_t size, Sink& out) {
    constexpr int64_t kMaxSeek = int64_t{1} << 40;
    constexpr size_t kBlockSize = 32 << 10;
    FileSegment head(deltaPath, offset, length);
    // The difference's header holds the number of control triples and the compressed sizes of the
    // control and diff streams. The extra stream is whatever follows, up to length.
    uint64_t n = readUvarint(head), c = readUvarint(head), d = readUvarint(head);
    uint64_t used = length - head.remaining();
    if (c > length - used || d > length - used - c) throw Error("stream lengths run past the data");
    FileSegment ctrlData(deltaPath, offset + used, c);
    FileSegment diffData(deltaPath, offset + used + c, d);
    FileSegment extraData(deltaPath, offset + used + c + d, length - used - c - d);
    Inflater ctrl(ctrlData, Wrapping::Raw), diff(diffData, Wrapping::Raw), extra(extraData, Wrapping::Raw);

    std::ifstream old(oldPath, std::ios::binary);
    if (!old) throw Error("cannot read " + pathUTF8(oldPath));
    old.seekg(0, std::ios::end);
    const auto oldSize = static_cast<int64_t>(old.tellg());

    std::vector<char> buf(kBlockSize), oldBuf(kBlockSize);
    uint64_t produced = 0;
    int64_t pos = 0;
    // Each triple says: add that many diff bytes to the old bytes at pos, copy that many bytes
    // from extra, then move pos by a signed, zigzag-encoded seek. Only the added bytes advance
    // pos.
    for (uint64_t t = 0; t < n; t++) {
        uint64_t add = readUvarint(ctrl), copy = readUvarint(ctrl);
        int64_t seek = unzigzag(readUvarint(ctrl));
        if (add > size - produced) throw Error("the difference makes the file too long");
        while (add > 0) {
            size_t k = static_cast<size_t>(std::min<uint64_t>(add, kBlockSize));
            readFull(diff, buf.data(), k);
            std::memset(oldBuf.data(), 0, k);
            // Old bytes outside [0, oldSize) count as zero, since pos may be negative or past the
            // end. Example: pos = -3, k = 10 and oldSize = 5 read old bytes 0..4 into
            // oldBuf[3..7], and the rest stays zero.
            int64_t from = std::max<int64_t>(pos, 0), to = std::min<int64_t>(pos + static_cast<int64_t>(k), oldSize);
            if (from < to) {
                old.clear();
                old.seekg(from);
                old.read(oldBuf.data() + (from - pos), to - from);
                if (old.gcount() != to - from) throw Error("cannot read " + pathUTF8(oldPath));
            }
            // The addition wraps modulo 256, which undoes the subtraction makePatch used to build
            // the diff stream.
            for (size_t i = 0; i < k; i++) buf[i] = static_cast<char>(buf[i] + oldBuf[i]);
            out.write(buf.data(), k);
            pos += static_cast<int64_t>(k);
            add -= k;
            produced += k;
        }
        if (copy > size - produced) throw Error("the difference makes the file too long");
        while (copy > 0) {
            size_t k = static_cast<size_t>(std::min<uint64_t>(copy, kBlockSize));
            readFull(extra, buf.data(), k);
            out.write(buf.data(), k);
            copy -= k;
            produced += k;
        }
        // The seek is bounded before it is added so that pos cannot overflow; pos itself must then
        // stay within plus or minus 2^40.
        if (seek > 2 * kMaxSeek || seek < -2 * kMaxSeek) throw Error("the difference seeks too far");
        pos += seek;
        if (pos > kMaxSeek || pos < -kMaxSeek) throw Error("the difference seeks too far");
    }
    if (produced != size) throw Error("the difference makes the file too short");
}

// ---- encoder: suffix sorting after Larsson and Sadakane, matching as in bsdiff ----

namespace {

using Idx = std::vector<int64_t>;

// Refines one group I[start..start+len) of suffixes that agree on their first h bytes, using as
// key the V of the suffix h bytes further on. V gives each suffix the last slot of its group as
// its group number. A group of one is marked as sorted by writing -1 into I.
void split(Idx& I, Idx& V, int64_t start, int64_t len, int64_t h) {
    if (len < 16) {
        for (int64_t k = start, j; k < start + len; k += j) {
            j = 1;
            int64_t x = V[I[k] + h];
            for (int64_t i = 1; k + i < start + len; i++) {
                if (V[I[k + i] + h] < x) {
                    x = V[I[k + i] + h];
                    j = 0;
                }
                if (V[I[k + i] + h] == x) {
                    std::swap(I[k + j], I[k + i]);
                    j++;
                }
            }
            for (int64_t i = 0; i < j; i++) V[I[k + i]] = k + j - 1;
            if (j == 1) I[k] = -1;
        }
        return;
    }
    // For larger groups, this does a three-way partition around the key of the middle member. jj
    // and kk become the starts of the equal part and the greater part.
    int64_t x = V[I[start + len / 2] + h], jj = 0, kk = 0;
    for (int64_t i = start; i < start + len; i++) {
        if (V[I[i] + h] < x) jj++;
        if (V[I[i] + h] == x) kk++;
    }
    jj += start;
    kk += jj;
    int64_t i = start, j = 0, k = 0;
    while (i < jj) {
        if (V[I[i] + h] < x) {
            i++;
        } else if (V[I[i] + h] == x) {
            std::swap(I[i], I[jj + j]);
            j++;
        } else {
            std::swap(I[i], I[kk + k]);
            k++;
        }
    }
    while (jj + j < kk) {
        if (V[I[jj + j] + h] == x) {
            j++;
        } else {
            std::swap(I[jj + j], I[kk + k]);
            k++;
        }
    }
    if (jj > start) split(I, V, start, jj - start, h);
    for (i = 0; i < kk - jj; i++) V[I[jj + i]] = kk - 1;
    if (jj == kk - 1) I[jj] = -1;
    if (start + len > kk) split(I, V, kk, start + len - kk, h);
}

// Builds the suffix array of old by prefix doubling, with slot 0 holding the empty suffix n, which
// sorts first. After a bucket sort on the first byte, each pass doubles h and splits every group
// that is not yet sorted. The loop stops once one negative run covers all n + 1 slots. Example,
// old = "ab": the first bytes already tell every suffix apart, so the first pass gives I[0] = -3,
// and the final inversion gives I = {2, 0, 1}.
Idx suffixArray(std::string_view old) {
    const auto n = static_cast<int64_t>(old.size());
    Idx I(n + 1), V(n + 1);
    int64_t buckets[256] = {};
    for (unsigned char c : old) buckets[c]++;
    for (int i = 1; i < 256; i++) buckets[i] += buckets[i - 1];
    // After the shift, buckets[c] counts the bytes smaller than c. The pre-increment below fills
    // slots from 1 upward and leaves buckets[c] at the last slot of byte c's group, which is that
    // group's number in V.
    for (int i = 255; i > 0; i--) buckets[i] = buckets[i - 1];
    buckets[0] = 0;
    for (int64_t i = 0; i < n; i++) I[++buckets[static_cast<unsigned char>(old[i])]] = i;
    I[0] = n;
    for (int64_t i = 0; i < n; i++) V[i] = buckets[static_cast<unsigned char>(old[i])];
    V[n] = 0;
    for (int i = 1; i < 256; i++)
        if (buckets[i] == buckets[i - 1] + 1) I[buckets[i]] = -1;
    I[0] = -1;
    for (int64_t h = 1; I[0] != -(n + 1); h += h) {
        int64_t len = 0, i = 0;
        // Neighbouring sorted slots merge into one negative entry that holds the run's length, so
        // later passes skip the run in one step. A non-negative entry starts an unsorted group
        // that ends at its V value.
        while (i < n + 1) {
            if (I[i] < 0) {
                len -= I[i];
                i -= I[i];
            } else {
                if (len) I[i - len] = -len;
                len = V[I[i]] + 1 - i;
                split(I, V, i, len, h);
                i += len;
                len = 0;
            }
        }
        if (len) I[i - len] = -len;
    }
    for (int64_t i = 0; i < n + 1; i++) I[V[i]] = i;
    return I;
}

int64_t matchLen(std::string_view a, std::string_view b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    return static_cast<int64_t>(i);
}

// Binary search over the slots st..en, comparing only the shared prefix length. It then measures
// the match at both neighbours, keeps the longer one, and writes its start in old to pos.
int64_t search(const Idx& I, std::string_view old, std::string_view nw, int64_t st, int64_t en, int64_t& pos) {
    while (en - st >= 2) {
        int64_t x = st + (en - st) / 2;
        std::string_view suffix = old.substr(I[x]);
        size_t m = std::min(suffix.size(), nw.size());
        if (std::memcmp(suffix.data(), nw.data(), m) < 0) st = x;
        else en = x;
    }
    int64_t a = matchLen(old.substr(I[st]), nw), b = matchLen(old.substr(I[en]), nw);
    pos = a > b ? I[st] : I[en];
    return std::max(a, b);
}

}  // namespace

// A match found by search is used only if it is not empty and equals what the previous alignment
// (offset lastOffset) already matches over the same bytes, or if it beats that count by more than
// 8. Each match used closes the stretch before it with one control triple.
std::string makePatch(std::string_view old, std::string_view nw) {
    const Idx I = suffixArray(old);
    const auto oldSize = static_cast<int64_t>(old.size()), newSize = static_cast<int64_t>(nw.size());
    std::string ctrl, diff, extra;
    uint64_t triples = 0;
    int64_t scan = 0, len = 0, pos = 0, lastScan = 0, lastPos = 0, lastOffset = 0;
    while (scan < newSize) {
        int64_t oldScore = 0;
        int64_t scsc = scan += len;
        for (; scan < newSize; scan++) {
            len = search(I, old, nw.substr(scan), 0, oldSize, pos);
            for (; scsc < scan + len; scsc++)
                if (scsc + lastOffset < oldSize && old[scsc + lastOffset] == nw[scsc]) oldScore++;
            if ((len == oldScore && len != 0) || len > oldScore + 8) break;
            if (scan + lastOffset < oldSize && old[scan + lastOffset] == nw[scan]) oldScore--;
        }
        // The match only repeats the current alignment, so scanning goes on past it without
        // writing a triple.
        if (len == oldScore && scan != newSize) continue;

        int64_t s = 0, sf = 0, lenF = 0;
        // Extends forward from the last match to the length that maximises 2*matches - length.
        // Example: hits at i = 1 and 2, then a miss at 3, give scores 1, 2, 1, so lenF = 2. The
        // block below does the same backward from the new match.
        for (int64_t i = 0; lastScan + i < scan && lastPos + i < oldSize;) {
            if (old[lastPos + i] == nw[lastScan + i]) s++;
            i++;
            if (s * 2 - i > sf * 2 - lenF) {
                sf = s;
                lenF = i;
            }
        }
        int64_t lenB = 0;
        if (scan < newSize) {
            int64_t sb = 0;
            s = 0;
            for (int64_t i = 1; scan >= lastScan + i && pos >= i; i++) {
                if (old[pos - i] == nw[scan - i]) s++;
                if (s * 2 - i > sb * 2 - lenB) {
                    sb = s;
                    lenB = i;
                }
            }
        }
        // When the two extensions overlap, the split point moves to where the forward alignment's
        // matches most exceed the backward one's, and both sides are trimmed to it.
        if (lastScan + lenF > scan - lenB) {
            int64_t overlap = (lastScan + lenF) - (scan - lenB), ss = 0, lenS = 0;
            s = 0;
            for (int64_t i = 0; i < overlap; i++) {
                if (nw[lastScan + lenF - overlap + i] == old[lastPos + lenF - overlap + i]) s++;
                if (nw[scan - lenB + i] == old[pos - lenB + i]) s--;
                if (s > ss) {
                    ss = s;
                    lenS = i + 1;
                }
            }
            lenF += lenS - overlap;
            lenB -= lenS;
        }
        // Diff bytes are new minus old, wrapping modulo 256, so applyPatch's addition gives the
        // new bytes back.
        for (int64_t i = 0; i < lenF; i++) diff += static_cast<char>(nw[lastScan + i] - old[lastPos + i]);
        int64_t copyLen = (scan - lenB) - (lastScan + lenF);
        extra.append(nw.substr(lastScan + lenF, copyLen));
        putUvarint(ctrl, static_cast<uint64_t>(lenF));
        putUvarint(ctrl, static_cast<uint64_t>(copyLen));
        // The seek takes the old position from the end of the added run to the start of the next
        // match's backward extension, which mirrors pos += seek in applyPatch.
        putUvarint(ctrl, zigzag((pos - lenB) - (lastPos + lenF)));
        triples++;
        lastScan = scan - lenB;
        lastPos = pos - lenB;
        lastOffset = pos - scan;
    }
    std::string c = deflateRaw(ctrl), d = deflateRaw(diff), e = deflateRaw(extra);
    std::string out;
    putUvarint(out, triples);
    putUvarint(out, c.size());
    putUvarint(out, d.size());
    return out + c + d + e;
}

}  // namespace pavu::update
