#include "studio_window.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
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
// The picture never hides a page that does not come back.
constexpr std::chrono::seconds kCoverLimit(15);

}  // namespace

StudioWindow::StudioWindow(const MethodTable& methods, const QString& profileFolder, std::function<bool()> quitting,
                           DiscardDelay discardDelay)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      quitting_(std::move(quitting)),
      discardDelay_(std::move(discardDelay)) {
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
    bridge_->onPageReady = [this] { dropPicture(); };
    // Tests shorten the page's own wait before it gives back its pixels while hidden.
    bridge_->hiddenReleaseMs = qEnvironmentVariableIntValue("PAVU_RELEASE_AFTER_MS");
    connectPageRuntime(page_, bridge_);

    // A reload, a navigation or a crashed renderer ends the old page's calls.
    connect(page_, &QWebEnginePage::loadStarted, bridge_, &PageBridge::pageGone);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this] { pageEnded(); });
    discardTimer_.setSingleShot(true);
    connect(&discardTimer_, &QTimer::timeout, this, &StudioWindow::discardPage);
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

    cover_ = new QLabel(this);
    cover_->setScaledContents(true);
    cover_->hide();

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
    discardTimer_.stop();
    shot_ = QImage();
    if (page_->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) {
        showPicture();
        // The window with its picture first; the page's new renderer starts right after.
        QTimer::singleShot(0, this, [this] { page_->setLifecycleState(QWebEnginePage::LifecycleState::Active); });
    }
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
    if (auto delay = discardDelay_ ? discardDelay_() : std::nullopt) {
        shot_ = grab().toImage();
        discardTimer_.start(*delay);
    }
    hide();
    // A window the window manager placed has no position of its own and would be placed anew
    // (under the pointer, say) when shown again: give it the one it had.
    if (!isMaximized() && windowHandle()) windowHandle()->setPosition(at);
}

void StudioWindow::discardPage() {
    if (isVisible() || page_->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) return;
    // Kept compressed: the picture waits in memory for as long as the studio stays hidden.
    picture_.clear();
    QBuffer out(&picture_);
    out.open(QIODevice::WriteOnly);
    shot_.save(&out, "JPG", 90);
    shot_ = QImage();
    bridge_->pageGone();
    page_->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
}

void StudioWindow::showPicture() {
    QPixmap shown;
    if (picture_.isEmpty() || !shown.loadFromData(picture_, "JPG")) return;
    picture_.clear();
    cover_->setPixmap(shown);
    cover_->setGeometry(rect());
    cover_->raise();
    cover_->show();
    QTimer::singleShot(kCoverLimit, cover_, [this] { dropPicture(); });
}

void StudioWindow::dropPicture() {
    if (!cover_->isVisible()) return;
    cover_->hide();
    cover_->clear();
}

void StudioWindow::pageEnded() {
    // A discarded page's renderer ends on purpose, and so do all of them when the program quits.
    if (quitting_() || page_->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) return;
    bridge_->pageGone();
    bridge_->markRecovered();
    page_->triggerAction(QWebEnginePage::Reload);
}

void StudioWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cover_->setGeometry(rect());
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
