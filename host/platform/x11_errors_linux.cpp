/*
 * Records Xlib errors per display instead of letting them end the process. One handler, onError,
 * keeps the first error code for each display registered by x11TrapErrors and passes other
 * displays' errors to the handler it replaced. x11SyncError re-installs the handler, then XSync
 * makes pending errors arrive before the code is taken and cleared. The map and the saved handler
 * share one mutex.
 */
#include "x11_errors.h"

#include <map>
#include <mutex>

namespace pavu {

namespace {
std::mutex gMu;
std::map<Display*, int> gErrors;
XErrorHandler gPrevious = nullptr;

int onError(Display* dpy, XErrorEvent* e) {
    {
        std::lock_guard lock(gMu);
        auto it = gErrors.find(dpy);
        if (it != gErrors.end()) {
            // Only the first error is kept until x11SyncError clears it.
            if (it->second == 0) it->second = e->error_code;
            return 0;
        }
    }
    return gPrevious ? gPrevious(dpy, e) : 0;
}

// Toolkits may set their own handler later; ours goes back on top, passing theirs on.
void ensureHandler() {
    XErrorHandler current = XSetErrorHandler(onError);
    // Never saves onError itself as the previous handler, which would make it call itself.
    if (current != onError) gPrevious = current;
}
}  // namespace

void x11TrapErrors(Display* dpy) {
    std::lock_guard lock(gMu);
    ensureHandler();
    gErrors[dpy] = 0;
}

void x11ReleaseErrors(Display* dpy) {
    std::lock_guard lock(gMu);
    gErrors.erase(dpy);
}

int x11SyncError(Display* dpy) {
    {
        std::lock_guard lock(gMu);
        ensureHandler();
    }
    XSync(dpy, False);
    std::lock_guard lock(gMu);
    auto it = gErrors.find(dpy);
    if (it == gErrors.end()) return 0;
    int code = it->second;
    it->second = 0;
    return code;
}

}  // namespace pavu
