#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system.h"

namespace pavu {

// Clipboard contents by MIME type; "text/plain" holds UTF-8 text.
using ClipboardFormats = std::vector<std::pair<std::string, std::string>>;

// Linux: the capture system on the X display named by DISPLAY. The frontmost window is
// the window manager's active window (else the input focus), the selection is PRIMARY,
// the copy keystroke goes through XTest and the clipboard is CLIPBOARD. `restore` puts a
// backup back on the clipboard; the program must keep owning it after the capture ends,
// so the caller hands it to a lasting owner (the GUI's clipboard).
std::unique_ptr<CaptureSystem> makeX11Capture(std::function<void(const ClipboardFormats&)> restore);

// A WM_CLASS mapped to the reverse-domain identifier of the same application, for the
// applications the capture treats specially; other classes are kept as they are.
std::string bundleIdForClass(const std::string& resClass, const std::string& resName);

}  // namespace pavu
