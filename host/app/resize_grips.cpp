/*
 * Covers the four sides of a frameless window with thin child strips that show a resize cursor
 * and, on a left press, start the window system's own resize. A ResizeGrips object, a child of the
 * window, creates the strips and watches the window through an event filter. It lays the strips
 * out again on each resize or window-state change. Each strip asks frameEdgesAt, in window
 * coordinates and with the shared kBorder, which edges a point resizes.
 */
#include "resize_grips.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "platform/window_frame.h"

namespace pavu {

namespace {

// One border serves both the strip layout and the hit test, so a strip's depth and the depth
// frameEdgesAt tests always agree.
const FrameBorder kBorder;

// Maps the frame module's edge bits to Qt's flags; for example kEdgeLeft|kEdgeTop gives
// LeftEdge|TopEdge, and unknown bits are dropped.
Qt::Edges qtEdges(unsigned edges) {
    Qt::Edges e;
    if (edges & kEdgeLeft) e |= Qt::LeftEdge;
    if (edges & kEdgeTop) e |= Qt::TopEdge;
    if (edges & kEdgeRight) e |= Qt::RightEdge;
    if (edges & kEdgeBottom) e |= Qt::BottomEdge;
    return e;
}

Qt::CursorShape cursorFor(unsigned edges) {
    switch (edges) {
    case kEdgeLeft | kEdgeTop:
    case kEdgeRight | kEdgeBottom: return Qt::SizeFDiagCursor;
    case kEdgeRight | kEdgeTop:
    case kEdgeLeft | kEdgeBottom: return Qt::SizeBDiagCursor;
    case kEdgeLeft:
    case kEdgeRight: return Qt::SizeHorCursor;
    case kEdgeTop:
    case kEdgeBottom: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;
    }
}

// One side's strip: its cursor and the edges it resizes follow the frame rule, so the
// ends of a strip resize the corner.
class Strip : public QWidget {
public:
    explicit Strip(QWidget* window) : QWidget(window) {
        setMouseTracking(true);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // Mouse tracking, set in the constructor, makes this run with no button held, so the cursor
    // turns diagonal as the pointer nears a strip's end.
    void mouseMoveEvent(QMouseEvent* e) override { setCursor(cursorFor(edgesAt(e->position().toPoint()))); }

    void mousePressEvent(QMouseEvent* e) override {
        unsigned edges = edgesAt(e->position().toPoint());
        // Other buttons, and points the rule gives no edge, fall through to the default handling.
        if (e->button() != Qt::LeftButton || !edges) return QWidget::mousePressEvent(e);
        if (QWindow* w = window()->windowHandle()) w->startSystemResize(qtEdges(edges));
    }

private:
    unsigned edgesAt(QPoint local) const {
        // The test runs in window coordinates, not the strip's own, so all four strips share one
        // rule.
        QPoint p = mapTo(window(), local);
        QWidget* w = window();
        return frameEdgesAt(p.x(), p.y(), w->width(), w->height(), w->isMaximized() || w->isFullScreen(), kBorder);
    }
};

}  // namespace

ResizeGrips::ResizeGrips(QWidget* window) : QObject(window), window_(window) {
    for (auto& s : strips_) s = new Strip(window);
    window->installEventFilter(this);
    place();
}

bool ResizeGrips::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)) place();
    // Returning false lets the window still handle its own resize and state events.
    return false;
}

void ResizeGrips::place() {
    int w = window_->width(), h = window_->height(), d = kBorder.depth;
    // Maximised or full-screen windows hide the strips; the same condition goes to frameEdgesAt.
    bool framed = !(window_->isMaximized() || window_->isFullScreen());
    strips_[0]->setGeometry(0, 0, d, h);
    strips_[1]->setGeometry(0, 0, w, d);
    strips_[2]->setGeometry(w - d, 0, d, h);
    strips_[3]->setGeometry(0, h - d, w, d);
    for (QWidget* s : strips_) {
        s->setVisible(framed);
        s->raise();
    }
}

}  // namespace pavu
