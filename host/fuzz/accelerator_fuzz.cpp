// Shortcut text from settings or the page: parsed the same in any letter case, and its
// symbol form never fails.
#include <optional>

#include "capture/accelerator.h"
#include "fuzz_support.h"
#include "service/error.h"

using namespace pavu;

namespace {

std::optional<Hotkey> parse(const std::string& text) {
    try {
        return parseAccelerator(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string withCase(std::string s, bool upper) {
    for (char& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::bytes(data, size));
    prettyAccelerator(text);
    auto hotkey = parse(text);
    FUZZ_EXPECT(parse(withCase(text, true)) == hotkey);
    FUZZ_EXPECT(parse(withCase(text, false)) == hotkey);
    if (hotkey) FUZZ_EXPECT(!hotkey->key.empty());
    return 0;
}
