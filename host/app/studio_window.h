#pragma once
#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "service/method_table.h"

class QLabel;
class QWebEngineProfile;
class QWebEngineView;

namespace pavu {

class PageBridge;
class StudioPage;

// The studio window: frameless, created hidden, its content the studio page with the
// runtime bridge. Closing hides it unless the program is quitting. Hidden for a while, its
// page is discarded (the renderer ends); shown again, the picture taken when it was hidden
// stands in until the reloaded page has restored its session.
class StudioWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1220, kHeight = 790, kMinWidth = 760, kMinHeight = 560;
    using DiscardDelay = std::function<std::optional<std::chrono::milliseconds>()>;

    // `profileFolder`: the web view's persistent storage. `discardDelay`: asked at each hide;
    // nothing keeps the page.
    StudioWindow(const MethodTable& methods, const QString& profileFolder, std::function<bool()> quitting,
                 DiscardDelay discardDelay);
    ~StudioWindow() override;

    PageBridge* bridge() const { return bridge_; }
    void showStudio();
    void hideStudio();
    void saveState();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

private:
    void restoreState();
    void discardPage();
    void showPicture();
    void dropPicture();
    void pageEnded();

    std::function<bool()> quitting_;
    QWebEngineProfile* profile_;
    StudioPage* page_;
    QWebEngineView* view_;
    PageBridge* bridge_;
    bool maximizeOnShow_ = false;
    DiscardDelay discardDelay_;
    QTimer discardTimer_;
    QImage shot_;          // the studio as it was hidden, until the page is discarded
    QByteArray picture_;   // that picture, compressed, while the page is discarded
    QLabel* cover_;        // the picture on screen until the reloaded page is ready
};

}  // namespace pavu
