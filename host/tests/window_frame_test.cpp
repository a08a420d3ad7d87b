#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "platform/window_frame.h"
#include "service/page_bridge.h"

using namespace pavu;

namespace {
const char* name(FrameHit h) {
    switch (h) {
    case FrameHit::Client: return "client";
    case FrameHit::Caption: return "caption";
    case FrameHit::Left: return "left";
    case FrameHit::Right: return "right";
    case FrameHit::Top: return "top";
    case FrameHit::Bottom: return "bottom";
    case FrameHit::TopLeft: return "top-left";
    case FrameHit::TopRight: return "top-right";
    case FrameHit::BottomLeft: return "bottom-left";
    case FrameHit::BottomRight: return "bottom-right";
    }
    return "?";
}
}  // namespace

// A 1000 × 600 window with the default border (5 deep, corners 16 along each side).
TEST(WindowFrame, HitTestRules) {
    struct Case {
        int x, y;
        bool maximized, caption;
        const char* want;
    } cases[] = {
        {500, 300, false, false, "client"},
        {500, 300, false, true, "caption"},
        {0, 300, false, false, "left"},
        {4, 300, false, false, "left"},
        {5, 300, false, false, "client"},  // just inside the border
        {999, 300, false, false, "right"},
        {995, 300, false, false, "right"},
        {994, 300, false, false, "client"},
        {500, 0, false, true, "top"},  // the edge wins over the caption
        {500, 599, false, false, "bottom"},
        {0, 0, false, false, "top-left"},
        {2, 15, false, false, "top-left"},   // the left strip's end resizes the corner
        {2, 16, false, false, "left"},
        {15, 2, false, true, "top-left"},    // and so does the top strip's
        {16, 2, false, true, "top"},
        {999, 0, false, false, "top-right"},
        {984, 3, false, false, "top-right"},
        {0, 599, false, false, "bottom-left"},
        {999, 599, false, false, "bottom-right"},
        {996, 590, false, false, "bottom-right"},
        {990, 597, false, false, "bottom-right"},
        {0, 300, true, false, "client"},  // a maximised window has no border
        {500, 0, true, true, "caption"},
        {999, 599, true, false, "client"},
        {-1, 300, false, false, "client"},  // outside the window
        {1000, 300, false, false, "client"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(name(frameHitAt(c.x, c.y, 1000, 600, c.maximized, c.caption)), c.want) << c.x << "," << c.y;
}

TEST(WindowFrame, SmallWindowsAndEdgeBits) {
    EXPECT_EQ(frameEdgesAt(50, 2, 100, 100, false), unsigned(kEdgeTop));
    EXPECT_EQ(frameEdgesAt(97, 97, 100, 100, false), unsigned(kEdgeRight | kEdgeBottom));
    // Corners never reach past the middle, so a tiny window still has plain sides.
    EXPECT_EQ(frameEdgesAt(0, 10, 20, 20, false), unsigned(kEdgeLeft | kEdgeBottom));
    EXPECT_EQ(frameEdgesAt(0, 9, 20, 20, false), unsigned(kEdgeLeft | kEdgeTop));
    EXPECT_EQ(frameEdgesAt(0, 0, 1, 1, false), 0u);
    EXPECT_EQ(frameEdgesAt(3, 50, 100, 100, false, {8, 20}), unsigned(kEdgeLeft));
    EXPECT_EQ(frameEdgesAt(7, 19, 100, 100, false, {8, 20}), unsigned(kEdgeLeft | kEdgeTop));
}

TEST(WindowFrame, PageDragRegionIsDragMinusNoDrag) {
    MethodTable methods;
    PageBridge bridge(methods);
    EXPECT_FALSE(bridge.inDragRegion(10, 10));
    bridge.setDragRegion(R"({"drag": [[0, 0, 800, 52]], "noDrag": [[500, 10, 200, 32], "junk", [1, 2]]})");
    EXPECT_TRUE(bridge.inDragRegion(0, 0));
    EXPECT_TRUE(bridge.inDragRegion(499, 30));
    EXPECT_FALSE(bridge.inDragRegion(500, 30));  // a button group
    EXPECT_FALSE(bridge.inDragRegion(699, 41));
    EXPECT_TRUE(bridge.inDragRegion(700, 30));
    EXPECT_FALSE(bridge.inDragRegion(10, 52));  // below the header
    bridge.setDragRegion("not json");
    EXPECT_FALSE(bridge.inDragRegion(0, 0));
    bridge.setDragRegion(R"({"drag": [[0, 0, 800, 52]]})");
    bridge.pageGone();  // a new page reports its own
    EXPECT_FALSE(bridge.inDragRegion(0, 0));
}

// A page that is not ready (loading, reloaded after a crash, discarded) misses no event.
TEST(PageBridge, EventsWaitForAReadyPageAndACrashIsToldOnce) {
    int argc = 1;
    char arg0[] = "window_frame_test";
    char* argv[] = {arg0};
    QCoreApplication app(argc, argv);
    MethodTable methods;
    PageBridge bridge(methods);
    std::vector<std::string> got;
    QObject::connect(&bridge, &PageBridge::event,
                     [&](const QString& name, const QString& payload) { got.push_back((name + " " + payload).toStdString()); });

    bridge.sendEvent("captured", 1);
    bridge.sendEvent("open-settings", "about");
    QCoreApplication::processEvents();
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(bridge.pageReady());
    EXPECT_EQ(got, (std::vector<std::string>{"captured 1", "open-settings \"about\""}));

    bridge.sendEvent("captured", 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(got.back(), "captured 2");  // a ready page gets it at once

    got.clear();
    bridge.pageGone();
    bridge.markRecovered();
    for (std::size_t i = 0; i <= PageBridge::kMaxHeldEvents; ++i) bridge.sendEvent("ai-progress", static_cast<int>(i));
    QCoreApplication::processEvents();
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(bridge.pageReady());
    ASSERT_EQ(got.size(), PageBridge::kMaxHeldEvents);
    EXPECT_EQ(got.front(), "ai-progress 1");  // the oldest made room
    bridge.pageGone();
    EXPECT_FALSE(bridge.pageReady());  // told once
}
