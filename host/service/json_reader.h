#pragma once
// Reading JSON that comes from outside (files, requests). Nesting is limited, since a
// deeply nested value would exhaust the stack when it is copied, compared or written, and
// so is the number of values: each takes far more memory than its text ("{}" ~ 60 bytes).
#include <string_view>

#include "json.h"

namespace pavu {

inline constexpr int kMaxJsonDepth = 128;
inline constexpr size_t kMaxJsonValues = 1u << 18;

// Discarded (is_discarded()) when the text is not JSON, nests deeper than the limit or
// holds more values.
Json parseJson(std::string_view text);

struct LenientJson {
    Json value;            // null when nothing could be read
    bool damaged = false;  // some part of the text was unreadable and left out
};

// Keeps every value that can be read: a string with invalid UTF-8, a lone surrogate or a
// raw control character, a word that is no JSON literal or number (NaN, 1e999, 01, tru),
// and a value nested deeper than the limit, are left out of their object or array (a key
// that is such a string takes its value with it). Of an object that is broken otherwise
// (cut short, a stray character), the members that can be read on their own are kept. A text past the
// value limit is not read at all.
LenientJson parseJsonLeniently(std::string_view text);

}  // namespace pavu
