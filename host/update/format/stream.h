#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

typedef struct z_stream_s z_stream;

namespace pavu::update {

// Pull-style byte source: read() fills up to `n` bytes and returns 0 only at the end.
class Source {
public:
    virtual ~Source() = default;
    virtual size_t read(char* buf, size_t n) = 0;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const char* data, size_t n) = 0;
};

// `length` bytes of a file starting at `offset`; ending early is an error.
class FileSegment : public Source {
public:
    FileSegment(const std::filesystem::path& path, uint64_t offset, uint64_t length);
    size_t read(char* buf, size_t n) override;
    uint64_t remaining() const { return left_; }

private:
    std::ifstream in_;
    uint64_t left_;
};

class FileSink : public Sink {
public:
    explicit FileSink(const std::filesystem::path& path);  // creates or truncates
    void write(const char* data, size_t n) override;
    void close();  // throws when the data did not reach the disk

private:
    std::filesystem::path path_;
    std::ofstream out_;
};

class StringSink : public Sink {
public:
    void write(const char* data, size_t n) override { data_.append(data, n); }
    std::string data_;
};

class StringSource : public Source {
public:
    explicit StringSource(std::string data) : data_(std::move(data)) {}
    size_t read(char* buf, size_t n) override;

private:
    std::string data_;
    size_t pos_ = 0;
};

enum class Wrapping { Raw, Gzip };

// Decompresses a raw DEFLATE or gzip stream read from `in`. Throws pavu::Error on
// damaged or truncated data.
class Inflater : public Source {
public:
    Inflater(Source& in, Wrapping w);
    ~Inflater() override;
    size_t read(char* buf, size_t n) override;

private:
    Source& in_;
    z_stream* z_;
    std::string inbuf_;
    bool ended_ = false;
};

class Deflater : public Sink {
public:
    Deflater(Sink& out, Wrapping w, int level = 9);
    ~Deflater() override;
    void write(const char* data, size_t n) override;
    void finish();

private:
    void pump(int flush);
    Sink& out_;
    z_stream* z_;
};

// Reads exactly `n` bytes or throws "unexpected end of data".
void readFull(Source& in, char* buf, size_t n);
std::string deflateRaw(const std::string& data);
// Inflates at most `limit` bytes; more fails.
std::string inflateRaw(Source& in, size_t limit);

// Unsigned variable-length integers: 7 bits a byte, least significant group first.
void putUvarint(std::string& out, uint64_t v);
uint64_t readUvarint(Source& in);  // throws on more than 10 bytes or overflow
inline uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
inline int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

}  // namespace pavu::update
