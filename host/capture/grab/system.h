#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pavu {

// Where a capture came from.
struct Source {
    std::string app;       // display name of the frontmost application
    std::string bundleId;  // its reverse-domain identifier
    std::string title;     // the frontmost window's title
    std::string url;       // the page address, when a browser reports one
    bool own = false;      // the frontmost application is this program (never sent to the page)
};

struct Selection {
    std::string text;
    bool found = false;  // false when the system cannot tell
};

struct ClipboardText {
    std::string text;
    std::string html;
};

// A saved copy of the clipboard's contents.
class ClipboardBackup {
public:
    virtual ~ClipboardBackup() = default;
    virtual void restore() = 0;  // puts the saved contents back
    virtual void discard() = 0;  // drops the saved copy
};

// The system operations a capture runs on. One capture uses one instance from one thread,
// from `begin` to its end operation. Any operation may throw; the capture then ends with
// that error.
class CaptureSystem {
public:
    virtual ~CaptureSystem() = default;
    // Prepares a capture; the returned end operation runs on every way out.
    virtual std::function<void()> begin() = 0;
    virtual Source frontmost() = 0;
    virtual bool trusted() = 0;
    virtual Selection selectedText() = 0;
    virtual void waitModifiersUp(std::chrono::milliseconds max) = 0;
    virtual int64_t changeCount() = 0;
    virtual std::unique_ptr<ClipboardBackup> backup() = 0;
    virtual void sendCopy() = 0;
    virtual ClipboardText readClipboard() = 0;
};

}  // namespace pavu
