#pragma once
// Linux only. Xlib ends the process on any protocol error unless a handler is set; our
// own connections record their errors instead, so a vanished window or a refused grab
// becomes an ordinary failure.
#include <X11/Xlib.h>

namespace pavu {

// Starts recording errors of `dpy` (call right after opening it).
void x11TrapErrors(Display* dpy);
// Stops recording (call right before closing it).
void x11ReleaseErrors(Display* dpy);
// Flushes and waits for the server, then returns and clears the first error code
// recorded since the last call (0 when none).
int x11SyncError(Display* dpy);

}  // namespace pavu
