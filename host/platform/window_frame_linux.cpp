#include "window_frame.h"

namespace pavu {

// X11 window managers take a move or resize through _NET_WM_MOVERESIZE, which the host
// starts from its own grips and the page's drag region.
bool systemFrameHitTest() { return false; }

void prepareNativeFrame(std::uintptr_t) {}

bool nativeFrameMessage(void*, std::intptr_t*, double, const std::function<bool(int, int)>&) { return false; }

}  // namespace pavu
