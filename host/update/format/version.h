#pragma once
#include <string_view>

namespace pavu::update {

// Release order: > 0 when `a` is newer than `b`, 0 when they are the same, < 0 when older.
// Numeric dot fields, one leading "v", build data after "+" ignored, a pre-release part
// after "-" ranking below the plain version.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace pavu::update
