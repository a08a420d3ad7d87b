#pragma once
#include <optional>
#include <string>

#include "service/json.h"

namespace pavu {

// A window's remembered position, size and maximised state.
struct WindowState {
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
};

// The file beside settings.json that holds remembered window states by key.
std::string windowStatePath();
// Nothing when the key is missing or its record is unusable; sizes below `minWidth` ×
// `minHeight` are raised to it.
std::optional<WindowState> readWindowState(const std::string& path, const std::string& key, int minWidth, int minHeight);
// Rewrites the record under `key`, keeping the others. Failures are logged.
void writeWindowState(const std::string& path, const std::string& key, const WindowState& state);

}  // namespace pavu
