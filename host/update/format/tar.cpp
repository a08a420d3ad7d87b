/*
 * Reads and writes tar archives made of 512-byte blocks in the ustar layout. TarReader pulls
 * header blocks from a Source and folds PAX ('x') records and GNU long-name ('L'/'K') entries into
 * the real entry that follows them. It then leaves the stream at that entry's body; readBody hands
 * out the body, and the next call to next() skips whatever is left of it plus the padding up to
 * the block boundary. bodyLeft_ and padding_ carry that position between calls. TarWriter writes
 * one header per entry, preceded by a PAX header when a name or link is longer than 99 bytes, pads
 * each body to a whole block, and finish() appends the two zero blocks that end an archive.
 */
#include "tar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>

#include "service/error.h"
#include "service/utf8_path.h"

namespace pavu::update {

namespace {

constexpr size_t kBlock = 512;

// Header fields have a fixed width and are not always NUL-terminated, so the text stops at the
// first NUL or after n bytes.
std::string field(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

// Handles two encodings. A first byte with its high bit set marks a big-endian binary number in
// the remaining bits. Otherwise the field holds octal digits after any leading spaces or NULs, up
// to the first non-octal byte; for example "0000644\0" gives 420. Both loops check the top bits
// before shifting so the value cannot wrap.
uint64_t numberField(const char* p, size_t n) {
    if (static_cast<unsigned char>(p[0]) & 0x80) {  // base-256
        uint64_t v = static_cast<unsigned char>(p[0]) & 0x7f;
        for (size_t i = 1; i < n; i++) {
            if (v >> 56) throw Error("tar number out of range");
            v = (v << 8) | static_cast<unsigned char>(p[i]);
        }
        return v;
    }
    uint64_t v = 0;
    size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\0')) i++;
    for (; i < n && p[i] >= '0' && p[i] <= '7'; i++) {
        if (v >> 60) throw Error("tar number out of range");
        v = v * 8 + (p[i] - '0');
    }
    return v;
}

// A PAX decimal: digits only, and no more than fits.
uint64_t decimal(const std::string& text) {
    // 20 digits is the length of UINT64_MAX. The division test rejects values such as
    // 18446744073709551616 before they wrap.
    if (text.empty() || text.size() > 20) throw Error("damaged archive header");
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw Error("damaged archive header");
        uint64_t digit = uint64_t(c - '0');
        if (v > (UINT64_MAX - digit) / 10) throw Error("damaged archive header");
        v = v * 10 + digit;
    }
    return v;
}

// The stored checksum is the sum of all 512 header bytes taken as unsigned, with the checksum
// field itself counted as eight spaces.
bool checksumOk(const char* h) {
    uint64_t want = numberField(h + 148, 8), sum = 0;
    for (size_t i = 0; i < kBlock; i++)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    return sum == want;
}

void putOctal(char* p, size_t n, uint64_t v) {
    // Writes n - 1 zero-padded octal digits and lets snprintf put the NUL in the last byte; for
    // example, mode 0644 in 8 bytes becomes "0000644\0".
    std::snprintf(p, n, "%0*llo", static_cast<int>(n - 1), static_cast<unsigned long long>(v));
}

// PAX records: "<len> key=value\n" where len counts the whole record.
std::string paxRecord(const std::string& key, const std::string& value) {
    // body counts the key, the value, the space, "=" and the newline. The length prefix also
    // counts its own digits, so len is raised until it agrees with itself. With a 4-byte key and a
    // 100-byte value, body is 107 and len starts at 108; 3 digits + 107 = 110, which is not 108,
    // so len climbs to 110, where 3 + 107 = 110 holds.
    size_t body = key.size() + value.size() + 3;
    size_t len = body + 1;
    while (std::to_string(len).size() + body != len) len++;
    return std::to_string(len) + " " + key + "=" + value + "\n";
}

}  // namespace

size_t TarReader::readBody(char* buf, size_t n) {
    if (bodyLeft_ == 0) return 0;
    // Never reads beyond the current entry. The padding after the body is left for skipBody.
    size_t got = in_.read(buf, static_cast<size_t>(std::min<uint64_t>(n, bodyLeft_)));
    if (got == 0) throw Error("the archive ends inside an entry");
    bodyLeft_ -= got;
    return got;
}

// The rest of the body may legitimately be short reads, but the padding must all be there, so it
// goes through readFull, which throws at an early end.
void TarReader::skipBody() {
    char buf[1 << 14];
    while (bodyLeft_ > 0) readBody(buf, sizeof buf);
    while (padding_ > 0) {
        size_t k = static_cast<size_t>(std::min<uint64_t>(padding_, sizeof buf));
        readFull(in_, buf, k);
        padding_ -= k;
    }
}

std::string TarReader::readWhole(uint64_t size) {
    // A metadata entry is read in one piece and is limited to 1 MiB. Clearing bodyLeft_ and
    // setting padding_ makes skipBody consume only the padding; a 30-byte body, for example, is
    // followed by 482 padding bytes.
    if (size > (1u << 20)) throw Error("tar extended header is too large");
    std::string s(size, '\0');
    readFull(in_, s.data(), s.size());
    bodyLeft_ = 0;
    padding_ = (kBlock - size % kBlock) % kBlock;
    skipBody();
    return s;
}

bool TarReader::next(TarEntry& e) {
    skipBody();
    // These are locals, so a long name or size applies only to the entry that directly follows its
    // metadata entries within this one call.
    std::string longName, longLink;
    bool haveName = false, haveLink = false;
    std::optional<uint64_t> paxSize;
    char h[kBlock];
    while (true) {
        size_t got = 0;
        // Gathers a full header block from partial reads. Nothing at all at a block boundary is
        // treated as a clean end, even without the end-of-archive blocks.
        while (got < kBlock) {
            size_t k = in_.read(h + got, kBlock - got);
            if (k == 0) break;
            got += k;
        }
        if (got == 0) return false;
        if (got < kBlock) throw Error("the archive ends inside a header");
        // The first zero block is taken as the end of the archive; the second one is never read.
        if (std::all_of(h, h + kBlock, [](char c) { return c == 0; })) return false;
        if (!checksumOk(h)) throw Error("damaged archive header");
        // A NUL type byte is read as a regular file.
        char type = h[156] ? h[156] : '0';
        uint64_t size = numberField(h + 124, 12);
        if (type == 'x' || type == 'g') {
            std::string recs = readWhole(size);
            // Global PAX headers are read and ignored; only 'x' records affect the next entry.
            if (type == 'g') continue;
            size_t i = 0;
            while (i < recs.size()) {
                size_t sp = recs.find(' ', i);
                if (sp == std::string::npos) throw Error("damaged archive header");
                uint64_t len = decimal(recs.substr(i, sp - i));
                // The record holds its length, a space and a final newline at the least.
                if (len < sp - i + 2 || len > recs.size() - i || recs[i + len - 1] != '\n')
                    throw Error("damaged archive header");
                // rec is the text between the space and the newline. For "11 path=ab\n" at i = 0,
                // sp = 2 and len = 11, so the substring starts at 3 with length 11 - 2 - 2 = 7,
                // giving "path=ab". Records without "=" and unknown keys are skipped.
                std::string rec = recs.substr(sp + 1, i + len - sp - 2);
                size_t eq = rec.find('=');
                if (eq != std::string::npos) {
                    std::string key = rec.substr(0, eq), value = rec.substr(eq + 1);
                    if (key == "path") longName = value, haveName = true;
                    else if (key == "linkpath") longLink = value, haveLink = true;
                    else if (key == "size") paxSize = decimal(value);
                }
                i += len;
            }
            continue;
        }
        if (type == 'L' || type == 'K') {
            std::string s = readWhole(size);
            // The GNU long name or link is NUL-terminated inside its body, so anything from the
            // first NUL on is dropped.
            s = s.substr(0, strnlen(s.data(), s.size()));
            if (type == 'L') longName = s, haveName = true;
            else longLink = s, haveLink = true;
            continue;
        }
        e.type = type;
        e.mode = static_cast<uint32_t>(numberField(h + 100, 8));
        // A PAX size overrides the octal header field, which cannot hold very large sizes.
        e.size = paxSize ? *paxSize : size;
        e.name = field(h, 100);
        // With the ustar magic present, a non-empty prefix field is joined to the name with "/". A
        // PAX or GNU long name then replaces both.
        if (std::memcmp(h + 257, "ustar", 5) == 0 && h[345]) e.name = field(h + 345, 155) + "/" + e.name;
        if (haveName) e.name = longName;
        e.linkTarget = haveLink ? longLink : field(h + 157, 100);
        // Links and directories carry no body whatever their size field says.
        uint64_t body = (type == '1' || type == '2' || type == '5') ? 0 : e.size;
        // This state is what readBody and the next call's skipBody rely on.
        bodyLeft_ = body;
        padding_ = (kBlock - body % kBlock) % kBlock;
        return true;
    }
}

// When a name or link does not fit in 99 bytes, a PAX header is written first through a recursive
// call, which writes no further header because its own name is short and its link is empty. The
// ustar fields then keep the first 99 bytes, and readers that understand PAX use the records
// instead. Owner, group and modification time are written as zero.
void TarWriter::header(const std::string& name, char type, uint32_t mode, uint64_t size, const std::string& link) {
    if (name.size() > 99 || link.size() > 99) {
        std::string recs;
        if (name.size() > 99) recs += paxRecord("path", name);
        if (link.size() > 99) recs += paxRecord("linkpath", link);
        header("././@PaxHeader", 'x', 0644, recs.size(), "");
        out_.write(recs.data(), recs.size());
        std::string pad((kBlock - recs.size() % kBlock) % kBlock, '\0');
        out_.write(pad.data(), pad.size());
    }
    char h[kBlock] = {};
    std::memcpy(h, name.data(), std::min<size_t>(name.size(), 99));
    putOctal(h + 100, 8, mode & 07777);
    putOctal(h + 108, 8, 0);
    putOctal(h + 116, 8, 0);
    putOctal(h + 124, 12, size);
    putOctal(h + 136, 12, 0);
    h[156] = type;
    std::memcpy(h + 157, link.data(), std::min<size_t>(link.size(), 99));
    // Writes the magic "ustar" with its NUL and the version "00", eight bytes in all.
    std::memcpy(h + 257, "ustar\0" "00", 8);
    // The checksum is summed with its own field set to spaces, then written as six octal digits
    // and a NUL, which leaves the eighth byte a space.
    std::memset(h + 148, ' ', 8);
    uint64_t sum = 0;
    for (char c : h) sum += static_cast<unsigned char>(c);
    std::snprintf(h + 148, 8, "%06llo", static_cast<unsigned long long>(sum));
    out_.write(h, kBlock);
}

// The trailing "/" marks a directory name; directories have no body.
void TarWriter::addDir(const std::string& name, uint32_t mode) { header(name + "/", '5', mode, 0, ""); }

// Symbolic links are written with mode 0777, size 0 and the target in the link field.
void TarWriter::addLink(const std::string& name, const std::string& target) { header(name, '2', 0777, 0, target); }

// The size is taken before reading and exactly that many bytes are copied. A file that shrinks
// meanwhile throws "cannot read", and bytes added after the size was taken are not copied.
void TarWriter::addFile(const std::string& name, uint32_t mode, const std::filesystem::path& diskPath) {
    uint64_t size = std::filesystem::file_size(diskPath);
    header(name, '0', mode, size, "");
    std::ifstream in(diskPath, std::ios::binary);
    char buf[1 << 15];
    uint64_t left = size;
    while (left > 0) {
        in.read(buf, static_cast<std::streamsize>(std::min<uint64_t>(left, sizeof buf)));
        size_t got = static_cast<size_t>(in.gcount());
        if (got == 0) throw Error("cannot read " + pathUTF8(diskPath));
        out_.write(buf, got);
        left -= got;
    }
    std::string pad((kBlock - size % kBlock) % kBlock, '\0');
    out_.write(pad.data(), pad.size());
}

void TarWriter::finish() {
    // Two zero blocks end the archive; TarReader stops at the first of them.
    std::string end(2 * kBlock, '\0');
    out_.write(end.data(), end.size());
}

}  // namespace pavu::update
