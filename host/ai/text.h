#pragma once
#include <string>

#include "service/utf8_path.h"

namespace pavu {

// White space trimmed from both ends (ASCII and the Unicode spaces JSON texts carry).
std::string trimSpace(const std::string& s);
// The first `maxBytes` bytes of `s` followed by "…" when `s` is longer (a character split
// by the cut becomes U+FFFD).
std::string cutWithEllipsis(const std::string& s, size_t maxBytes);
// `s` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string validUTF8(const std::string& s);
// `s` cut to at most `maxBytes`; a multi-byte character split by the cut becomes U+FFFD,
// or is dropped when `replaceSplit` is false.
std::string cutUTF8(const std::string& s, size_t maxBytes, bool replaceSplit = true);

}  // namespace pavu
