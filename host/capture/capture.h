#pragma once
#include <chrono>
#include <string>

#include "grab/system.h"
#include "service/json.h"

namespace pavu {

struct Capture {
    std::string text;  // untrimmed; may be empty
    std::string html;  // only when the text came through the clipboard with HTML
    Source source;
};

enum class CaptureFault { None, NoAccess, Private, Other };

struct CaptureResult {
    Capture capture;
    CaptureFault fault = CaptureFault::None;
    std::string error;  // the error's text when there is a fault
};

// Time as the capture sees it; tests replace it.
class CaptureClock {
public:
    virtual ~CaptureClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds d) = 0;
};

CaptureClock& realClock();

bool isCopyRouteApp(const std::string& bundleId);
bool isPrivateApp(const std::string& bundleId);

// One capture of the frontmost application's selection. Runs entirely on the calling
// thread; never throws.
CaptureResult runCapture(CaptureSystem& sys, CaptureClock& clock);

// The delivery notice for a finished capture: "no-access", "private", "empty" or "".
// Unexpected errors are written to the standard log here.
std::string captureNotice(const CaptureResult& r);

Json captureToJson(const Capture& c);

}  // namespace pavu
