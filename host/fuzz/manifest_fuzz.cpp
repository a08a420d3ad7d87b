// An update manifest from the feed: read, written back and read again unchanged; its links
// checked and its signatures verified (and, with a made-up key, never accepted).
#include "fuzz_support.h"
#include "service/error.h"
#include "update/fetch.h"
#include "update/format/crypto.h"
#include "update/format/manifest.h"
#include "update/format/version.h"

using namespace pavu;
using namespace pavu::update;

namespace {

void check(const PackageRef& ref, const std::string& current) {
    allowedAddress(ref.url);
    compareVersions(ref.version, current);
    std::string sig;
    if (!base64Decode(ref.signature, sig)) return;
    const std::string key(32, '\x07');
    FUZZ_EXPECT(!ed25519Verify(key, ref.url, sig));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Manifest m;
    try {
        m = parseManifest(std::string(fuzz::bytes(data, size)));
    } catch (const Error&) {
        return 0;
    }
    releaseDay(m.date);
    std::string text = manifestToJson(m).dump(-1, ' ', false, Json::error_handler_t::replace);
    Manifest again = parseManifest(text);
    FUZZ_EXPECT(manifestToJson(again) == manifestToJson(m));
    check({m.version, m.url, m.size, m.signature}, "0.5.1");
    for (const auto& d : m.deltas) check(d, m.version);
    for (const auto& p : m.previous) check(p, m.version);
    return 0;
}
