// The request-head reader of browser mode, fed the input in pieces whose sizes come from
// its first byte. Small limits, so that inputs reach them.
#include <algorithm>

#include "fuzz_support.h"
#include "service/http_head.h"

using namespace pavu;

namespace {

HeadScan readAll(std::string_view input, size_t piece, const HeadLimits& limits, std::string& rest) {
    RequestHeadReader reader(limits);
    HeadScan scan;
    while (scan.status == 0 && !input.empty()) {
        size_t n = std::min({piece, input.size(), reader.room()});
        FUZZ_EXPECT(n > 0);
        scan = reader.add(input.substr(0, n));
        input.remove_prefix(n);
    }
    // What follows the head: the part the reader took with it, and what was not fed yet.
    if (scan.status == 200) rest = std::string(reader.rest()) + std::string(input);
    return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = data[0] % 16 + 1;
    std::string_view input = fuzz::bytes(data + 1, size - 1);
    const HeadLimits limits{512, 8};

    std::string restInPieces, restAtOnce;
    HeadScan inPieces = readAll(input, piece, limits, restInPieces);
    HeadScan atOnce = readAll(input, limits.maxBytes, limits, restAtOnce);
    // How the bytes were split changes nothing.
    FUZZ_EXPECT(inPieces.status == atOnce.status && restInPieces == restAtOnce);
    FUZZ_EXPECT(inPieces.status == 0 || inPieces.status == 200 || inPieces.status == 400 || inPieces.status == 431 ||
                inPieces.status == 505);
    if (inPieces.status != 200) return 0;
    const RequestHead& head = inPieces.head;
    FUZZ_EXPECT(head.headers == atOnce.head.headers && head.path == atOnce.head.path);
    FUZZ_EXPECT(!head.method.empty() && head.headers.size() <= limits.maxHeaders);
    FUZZ_EXPECT(head.method.size() + head.query.size() < limits.maxBytes);
    for (const auto& [name, value] : head.headers) {
        FUZZ_EXPECT(!name.empty() && name.find_first_of(": \r\n") == std::string::npos);
        FUZZ_EXPECT(value.find_first_of("\r\n") == std::string::npos);
        FUZZ_EXPECT(value.empty() || (value.front() != ' ' && value.back() != ' '));
    }
    head.header("Host");
    head.queryParam("token");
    return 0;
}
