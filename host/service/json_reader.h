#pragma once
// Reading JSON that comes from outside (files, requests). Nesting is limited, since a
// deeply nested value would exhaust the stack when it is copied, compared or written.
#include <string_view>

#include "json.h"

namespace pavu {

inline constexpr int kMaxJsonDepth = 128;

// Discarded (is_discarded()) when the text is not JSON or nests deeper than the limit.
Json parseJson(std::string_view text);

struct LenientJson {
    Json value;            // null when nothing could be read
    bool damaged = false;  // some part of the text was unreadable and left out
};

// Keeps every value that can be read: a string with invalid UTF-8, a lone surrogate or a
// raw control character, and a value nested deeper than the limit, are left out of their
// object or array (a key that is such a string takes its value with it).
LenientJson parseJsonLeniently(std::string_view text);

}  // namespace pavu
