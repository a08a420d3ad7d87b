#include "studio_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <iostream>
#include <utility>

#include "page_scheme.h"
#include "platform/window_frame.h"
#include "resize_grips.h"
#include "service/page_bridge.h"
#include "studio_page.h"
#include "window_state.h"

namespace pavu {

namespace {

const QColor kBackground("#F5F4FA");
const char* kStateKey = "studio";

}  // namespace

StudioWindow::StudioWindow(const MethodTable& methods, const QString& profileFolder, std::function<bool()> quitting)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), quitting_(std::move(quitting)) {
    setWindowTitle("Pavu");
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kWidth, kHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    profile_ = createStudioProfile(profileFolder, this);

    page_ = new StudioPage(profile_, this);
    page_->setBackgroundColor(kBackground);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // Recipe codes are shared as clipboard text; only the studio's own page runs here.
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);

    bridge_ = new PageBridge(methods, this);
    bridge_->onStartDrag = [this] {
        if (QWindow* w = windowHandle()) w->startSystemMove();
    };
    bridge_->reportsDragRegion = systemFrameHitTest();
    bridge_->onToggleMaximize = [this] { isMaximized() ? showNormal() : showMaximized(); };
    connectPageRuntime(page_, bridge_);

    // A reload, a navigation or a crashed renderer ends the old page's calls.
    connect(page_, &QWebEnginePage::loadStarted, bridge_, &PageBridge::pageGone);
    connect(page_, &QWebEnginePage::renderProcessTerminated, bridge_, [this] {
        bridge_->pageGone();
        page_->triggerAction(QWebEnginePage::Reload);
    });
    // The page's own close (window.close()) is the same as the system close.
    connect(page_, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);

    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    if (systemFrameHitTest()) prepareNativeFrame(static_cast<std::uintptr_t>(winId()));
    else new ResizeGrips(this);

    restoreState();
    page_->load(QUrl(QStringLiteral("pavu://studio/")));
}

StudioWindow::~StudioWindow() {
    bridge_->shutdown(std::chrono::seconds(2));
    // The page must go before its profile.
    delete view_;
    delete page_;
}

void StudioWindow::showStudio() {
    // Out of the taskbar, a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    // Asked for before the first show, the window manager would not see it.
    if (std::exchange(maximizeOnShow_, false)) setWindowState(windowState() | Qt::WindowMaximized);
    raise();
    activateWindow();
}

void StudioWindow::hideStudio() {
    if (!isVisible()) return;
    saveState();
    const QPoint at = pos();
    hide();
    // A window the window manager placed has no position of its own and would be placed anew
    // (under the pointer, say) when shown again: give it the one it had.
    if (!isMaximized() && windowHandle()) windowHandle()->setPosition(at);
}

bool StudioWindow::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
    std::intptr_t answer = 0;
    if (!nativeFrameMessage(message, &answer, devicePixelRatioF(),
                            [this](int x, int y) { return bridge_->inDragRegion(x, y); }))
        return QWidget::nativeEvent(type, message, result);
    *result = answer;
    return true;
}

void StudioWindow::closeEvent(QCloseEvent* event) {
    if (quitting_()) {
        saveState();
        event->accept();
        return;
    }
    event->ignore();
    hideStudio();
}

void StudioWindow::saveState() {
    if (!isVisible()) return;
    QRect g = normalGeometry();
    writeWindowState(windowStatePath(), kStateKey, {g.x(), g.y(), g.width(), g.height(), isMaximized()});
}

void StudioWindow::restoreState() {
    auto s = readWindowState(windowStatePath(), kStateKey, kMinWidth, kMinHeight);
    if (!s) return;
    QRect want(s->x, s->y, s->width, s->height);
    // A screen that went away must not leave the window out of sight.
    bool onScreen = false;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(want)) onScreen = true;
    if (onScreen) setGeometry(want);
    else resize(want.size());
    maximizeOnShow_ = s->maximized;
}

}  // namespace pavu
