#pragma once
#include <QObject>
#include <array>

class QWidget;

namespace pavu {

// Thin strips along the sides of a frameless window that hand a press to the window
// manager's own resize, so its snapping and size limits apply. They lie above the web
// view, which would otherwise take every mouse event; the page keeps all but the outermost
// few pixels. Hidden while the window is maximised or full screen.
class ResizeGrips : public QObject {
public:
    explicit ResizeGrips(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* window_;
    std::array<QWidget*, 4> strips_{};  // left, top, right, bottom
};

}  // namespace pavu
