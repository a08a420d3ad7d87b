#pragma once
#include <cstdint>
#include <functional>

namespace pavu {

// Sides of a window that a resize moves.
enum FrameEdge : unsigned {
    kEdgeLeft = 1,
    kEdgeTop = 2,
    kEdgeRight = 4,
    kEdgeBottom = 8,
};

// The resize border of a frameless window, in logical pixels: `depth` deep along each
// side; within `corner` of a corner, a side moves both edges of that corner.
struct FrameBorder {
    int depth = 5;
    int corner = 16;
};

// The edges that a press at (x, y) inside a width × height window resizes; 0 away from the
// border. A maximised window has no border.
unsigned frameEdgesAt(int x, int y, int width, int height, bool maximized, FrameBorder border = {});

// Where a point lands for the window system's hit test of a frameless window: a resize
// edge wins over the caption (the page's drag region), which wins over the client area.
enum class FrameHit { Client, Caption, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
FrameHit frameHitAt(int x, int y, int width, int height, bool maximized, bool inCaption, FrameBorder border = {});

// True where the window system resizes and moves a frameless window through its own hit
// test (Windows); elsewhere the host adds grips of its own.
bool systemFrameHitTest();

// Native frame handling of a frameless top-level window, where `systemFrameHitTest()`.
// `prepareNativeFrame` gives the window the styles that snapping, the system menu and
// minimising need without drawing a frame; `nativeFrameMessage` answers the system's
// frame messages (true with `*result` set when it did). `scale` is the window's device
// pixels per logical pixel; `inCaption` tells whether a point in logical window
// coordinates lies in the drag region.
void prepareNativeFrame(std::uintptr_t window);
bool nativeFrameMessage(void* message, std::intptr_t* result, double scale,
                        const std::function<bool(int x, int y)>& inCaption);

}  // namespace pavu
