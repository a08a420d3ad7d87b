// A model service's answer body. First byte: which reader (OpenAI-compatible reply,
// Anthropic reply, model list, error body with a status); the rest is the body.
#include <algorithm>

#include "ai/providers.h"
#include "ai/text.h"
#include "fuzz_support.h"

using namespace pavu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t which = data[0];
    const std::string body(fuzz::bytes(data + 1, size - 1));
    try {
        switch (which % 4) {
            case 0:
            case 1: {
                std::string text = which % 4 == 0 ? openaiReplyText(body) : anthropicReplyText(body);
                FUZZ_EXPECT(!text.empty() && text == trimSpace(text));
                break;
            }
            case 2: {
                auto ids = modelIdsFromReply(body);
                FUZZ_EXPECT(std::is_sorted(ids.begin(), ids.end()));
                FUZZ_EXPECT(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
                for (const auto& id : ids) FUZZ_EXPECT(!id.empty() && id == trimSpace(id));
                break;
            }
            default: {
                std::string message = formatHTTPError(400 + which, body).what();
                FUZZ_EXPECT(!message.empty());
            }
        }
    } catch (const Error&) {
    }
    return 0;
}
