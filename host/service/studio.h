#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "json.h"

namespace pavu {

// The capture and shortcut state of the one Studio instance. The lock guards only
// these four fields and is held only to read or write them.
struct StudioState {
    std::mutex mu;
    int64_t seq = 0;
    std::optional<Json> pending;  // the Delivery the page has not taken yet
    std::string shortcut;         // accelerator currently registered
    std::string shortcutErr;      // text of the last failed registration
};

}  // namespace pavu
