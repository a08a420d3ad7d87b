/*
 * Byte streams for the updater. Sources are pulled from: a file segment, a string, or an Inflater
 * that decompresses another source. Sinks are pushed into: a file, a string, or a Deflater that
 * compresses into another sink. Inflater and Deflater hold the wrapped stream by reference, so it
 * must outlive them, and a Deflater's output is complete only after finish(). readFull, the
 * raw-deflate helpers and the varint codec are built on these two interfaces, and every failure is
 * thrown as pavu::Error.
 */
#include "stream.h"

#include <zlib.h>

#include <cstring>

#include "service/error.h"
#include "service/utf8_path.h"

namespace pavu::update {

namespace {
constexpr size_t kChunk = 1 << 15;
// zlib reads a negative window size as raw DEFLATE with no header or trailer; 15 + 16 asks for
// gzip wrapping with the 32 KiB window.
int windowBits(Wrapping w) { return w == Wrapping::Raw ? -15 : 15 + 16; }
}  // namespace

FileSegment::FileSegment(const std::filesystem::path& path, uint64_t offset, uint64_t length)
    : in_(path, std::ios::binary), left_(length) {
    // Opening and seeking are checked separately so the message says which step failed.
    if (!in_) throw Error("cannot open " + pathUTF8(path));
    in_.seekg(static_cast<std::streamoff>(offset));
    if (!in_) throw Error("cannot read " + pathUTF8(path));
}

// The count is capped by left_, so the segment never yields bytes past `length` even when the file
// goes on. For example, with 100 bytes left and n = 4096, want is 100. A short read is passed on
// as is; only a read that gets nothing while bytes are still owed is an error.
size_t FileSegment::read(char* buf, size_t n) {
    if (left_ == 0 || n == 0) return 0;
    size_t want = static_cast<size_t>(std::min<uint64_t>(n, left_));
    in_.read(buf, static_cast<std::streamsize>(want));
    size_t got = static_cast<size_t>(in_.gcount());
    if (got == 0) throw Error("unexpected end of data");
    left_ -= got;
    return got;
}

FileSink::FileSink(const std::filesystem::path& path) : path_(path), out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw Error("cannot create " + pathUTF8(path));
}

void FileSink::write(const char* data, size_t n) {
    out_.write(data, static_cast<std::streamsize>(n));
    if (!out_) throw Error("cannot write " + pathUTF8(path_));
}

void FileSink::close() {
    out_.close();
    if (!out_) throw Error("cannot write " + pathUTF8(path_));
}

size_t StringSource::read(char* buf, size_t n) {
    // pos_ never passes data_.size(), so k is 0 once everything is read, which is the Source end
    // signal.
    size_t k = std::min(n, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return k;
}

// z_stream{} zeroes the allocator fields, so zlib uses its default allocator. inbuf_ keeps
// compressed input between read() calls. The stream is freed here on failure because the
// destructor does not run for a throwing constructor.
Inflater::Inflater(Source& in, Wrapping w) : in_(in), z_(new z_stream{}), inbuf_(kChunk, '\0') {
    if (inflateInit2(z_, windowBits(w)) != Z_OK) {
        delete z_;
        throw Error("zlib is unavailable");
    }
}

Inflater::~Inflater() {
    inflateEnd(z_);
    delete z_;
}

size_t Inflater::read(char* buf, size_t n) {
    if (ended_ || n == 0) return 0;
    // Caps a request at 1 GiB so the count fits zlib's uInt.
    const auto want = static_cast<uInt>(std::min<size_t>(n, 1u << 30));
    z_->next_out = reinterpret_cast<Bytef*>(buf);
    z_->avail_out = want;
    // Loops only while no output has been produced, so a call returns as soon as any bytes exist
    // and may return fewer than n.
    while (z_->avail_out == want) {
        bool inputLeft = true;
        if (z_->avail_in == 0) {
            size_t got = in_.read(inbuf_.data(), inbuf_.size());
            inputLeft = got > 0;
            z_->next_in = reinterpret_cast<Bytef*>(inbuf_.data());
            z_->avail_in = static_cast<uInt>(got);
        }
        // With the input used up zlib may still hold output: only no progress means the end.
        int rc = inflate(z_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            ended_ = true;
            break;
        }
        // Z_BUF_ERROR while the source still delivers only means zlib needs more input, and the
        // loop reads again.
        if (rc == Z_BUF_ERROR && !inputLeft) throw Error("compressed data ends early");
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw Error("damaged compressed data");
    }
    return want - z_->avail_out;
}

Deflater::Deflater(Sink& out, Wrapping w, int level) : out_(out), z_(new z_stream{}) {
    // Memory level 9 with the default strategy; Deflater's default `level` is also 9.
    if (deflateInit2(z_, level, Z_DEFLATED, windowBits(w), 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete z_;
        throw Error("zlib is unavailable");
    }
}

Deflater::~Deflater() {
    deflateEnd(z_);
    delete z_;
}

// Each pass hands whatever fits in the 32 KiB stack buffer to the sink. A completely filled buffer
// means more output may be pending. With Z_FINISH the loop also keeps going until zlib reports the
// stream end.
void Deflater::pump(int flush) {
    char buf[kChunk];
    int rc;
    do {
        z_->next_out = reinterpret_cast<Bytef*>(buf);
        z_->avail_out = sizeof buf;
        rc = deflate(z_, flush);
        if (rc == Z_STREAM_ERROR) throw Error("compression failed");
        out_.write(buf, sizeof buf - z_->avail_out);
    } while (z_->avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

void Deflater::write(const char* data, size_t n) {
    while (n > 0) {
        // Input is fed in slices of at most 1 GiB so the count fits uInt. Each pump returns only
        // once zlib has left room in the buffer, by which point the slice has been consumed.
        size_t k = std::min<size_t>(n, 1u << 30);
        z_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_->avail_in = static_cast<uInt>(k);
        pump(Z_NO_FLUSH);
        data += k;
        n -= k;
    }
}

void Deflater::finish() {
    // No input is pending here, so Z_FINISH only flushes what zlib holds and writes the trailer.
    z_->avail_in = 0;
    pump(Z_FINISH);
}

void readFull(Source& in, char* buf, size_t n) {
    while (n > 0) {
        size_t got = in.read(buf, n);
        if (got == 0) throw Error("unexpected end of data");
        buf += got;
        n -= got;
    }
}

// Compresses a whole string in memory with no wrapping, the counterpart of inflateRaw.
std::string deflateRaw(const std::string& data) {
    StringSink out;
    Deflater d(out, Wrapping::Raw);
    d.write(data.data(), data.size());
    d.finish();
    return std::move(out.data_);
}

std::string inflateRaw(Source& in, size_t limit) {
    Inflater z(in, Wrapping::Raw);
    std::string out;
    char buf[kChunk];
    while (size_t got = z.read(buf, sizeof buf)) {
        // The check comes before appending, so exactly `limit` bytes succeed and one byte more
        // throws.
        if (out.size() + got > limit) throw Error("more than " + std::to_string(limit) + " bytes");
        out.append(buf, got);
    }
    return out;
}

// Example: 300 is written as 0xAC (low seven bits 0x2C plus the continuation bit) followed by 0x02
// (300 >> 7).
void putUvarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

uint64_t readUvarint(Source& in) {
    uint64_t v = 0;
    for (int i = 0; i < 10; i++) {
        char c;
        readFull(in, &c, 1);
        auto b = static_cast<unsigned char>(c);
        // The tenth byte can only carry bit 63, so it must be 0 or 1. A larger value, including
        // one with the continuation bit set, would need more than 64 bits. UINT64_MAX, for
        // instance, is nine 0xFF bytes followed by 0x01.
        if (i == 9 && b > 1) throw Error("variable-length integer overflows");
        v |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
        if (!(b & 0x80)) return v;
    }
    throw Error("variable-length integer is longer than 10 bytes");
}

}  // namespace pavu::update
