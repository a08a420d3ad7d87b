/*
 * Picks how long a hidden studio waits before its page is discarded, or none. A valid override
 * wins, then positive setting minutes.
 */
#include "discard_delay.h"

#include <charconv>
#include <cstring>

namespace pavu {

std::optional<std::chrono::milliseconds> discardDelay(int settingMinutes, const char* overrideMs) {
    if (overrideMs && *overrideMs) {
        long long ms = 0;
        const char* end = overrideMs + std::strlen(overrideMs);
        auto [at, err] = std::from_chars(overrideMs, end, ms);
        // A partial parse such as "12x", an out-of-range count or a negative one falls back to the
        // setting.
        if (err == std::errc() && at == end && ms >= 0) return std::chrono::milliseconds(ms);
    }
    if (settingMinutes <= 0) return std::nullopt;
    return std::chrono::minutes(settingMinutes);
}

}  // namespace pavu
