/*
 * Maps a point in a frameless window to the resize edges under it, then to one hit-test answer.
 * frameEdgesAt finds the edge bits, stretching each corner along both sides. frameHitAt turns
 * those bits into a FrameHit, falling back to caption or client.
 */
#include "window_frame.h"

#include <algorithm>

namespace pavu {

unsigned frameEdgesAt(int x, int y, int width, int height, bool maximized, FrameBorder b) {
    if (maximized || x < 0 || y < 0 || x >= width || y >= height) return 0;
    // Near a corner the grip reaches further along the side, so corners are easy to hit.
    int depth = std::min({b.depth, width / 2, height / 2});
    int cornerX = std::max(depth, std::min(b.corner, width / 2));
    int cornerY = std::max(depth, std::min(b.corner, height / 2));
    bool left = x < depth, right = x >= width - depth, top = y < depth, bottom = y >= height - depth;
    if (!left && !right && !top && !bottom) return 0;
    // With defaults (depth 5, corner 16) on 800×600, (2, 10) is left, and y < 16 adds top, giving
    // TopLeft. (100, 2) stays Top.
    if (left || right) {
        top = top || y < cornerY;
        bottom = bottom || y >= height - cornerY;
    }
    if (top || bottom) {
        left = left || x < cornerX;
        right = right || x >= width - cornerX;
    }
    return (left ? kEdgeLeft : 0) | (top ? kEdgeTop : 0) | (right ? kEdgeRight : 0) | (bottom ? kEdgeBottom : 0);
}

FrameHit frameHitAt(int x, int y, int width, int height, bool maximized, bool inCaption, FrameBorder b) {
    switch (frameEdgesAt(x, y, width, height, maximized, b)) {
    case kEdgeLeft: return FrameHit::Left;
    case kEdgeRight: return FrameHit::Right;
    case kEdgeTop: return FrameHit::Top;
    case kEdgeBottom: return FrameHit::Bottom;
    case kEdgeTop | kEdgeLeft: return FrameHit::TopLeft;
    case kEdgeTop | kEdgeRight: return FrameHit::TopRight;
    case kEdgeBottom | kEdgeLeft: return FrameHit::BottomLeft;
    case kEdgeBottom | kEdgeRight: return FrameHit::BottomRight;
    // Covers 0, meaning off every edge, and any combination not listed.
    default: return inCaption ? FrameHit::Caption : FrameHit::Client;
    }
}

}  // namespace pavu
