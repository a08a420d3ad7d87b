#pragma once
#include <chrono>
#include <optional>

namespace pavu {

// How long the studio stays hidden before its page is discarded: `overrideMs` (a count of
// milliseconds, from the environment, for tests) when it is one, otherwise the setting's
// minutes. Nothing when the page is never discarded.
std::optional<std::chrono::milliseconds> discardDelay(int settingMinutes, const char* overrideMs);

}  // namespace pavu
