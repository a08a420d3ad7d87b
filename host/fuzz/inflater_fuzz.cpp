// The delta inflater against zlib read in one go. The first byte picks how the stream is
// read (bytes per read) and what the rest is: a raw DEFLATE stream as it comes, or data
// that is compressed first and must come back unchanged.
#include <zlib.h>

#include <algorithm>
#include <optional>

#include "fuzz_support.h"
#include "update/format/stream.h"

using namespace pavu::update;

namespace {

constexpr size_t kLimit = 256 << 10;

// The whole stream through zlib at once; nullopt when zlib finds it damaged or cut short.
std::optional<std::string> zlibInflate(const std::string& in) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    std::string out;
    char buf[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK && out.size() <= kLimit) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Our inflater with reads of `step` bytes; nullopt when it throws or gives too much.
std::optional<std::string> ourInflate(const std::string& in, size_t step) {
    StringSource src(in);
    Inflater z(src, Wrapping::Raw);
    std::string out, buf(step, '\0');
    try {
        while (size_t got = z.read(buf.data(), buf.size())) {
            out.append(buf.data(), got);
            if (out.size() > kLimit) return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t how = data[0];
    const size_t step = size_t{1} << (how & 15);  // 1 byte to 32 KiB per read
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (how & 0x80) {
        FUZZ_EXPECT(ourInflate(deflateRaw(rest), step) == rest);
        return 0;
    }
    auto expected = zlibInflate(rest);
    if (expected && expected->size() > kLimit) return 0;
    FUZZ_EXPECT(ourInflate(rest, step) == expected);
    return 0;
}
