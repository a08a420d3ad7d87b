#pragma once
#include <QWebEnginePage>

class QWebEngineProfile;
class QWebChannel;

namespace pavu {

class PageBridge;

// Where the studio's web view keeps its storage (local storage, imported fonts, cache).
QString studioProfileFolder();

// The studio's named persistent profile over `folder`, serving pavu://studio/.
QWebEngineProfile* createStudioProfile(const QString& folder, QObject* parent);

// Publishes `bridge` to `page` as window.pavuRuntime (over QWebChannel, owned by `page`).
void connectPageRuntime(QWebEnginePage* page, PageBridge* bridge);

// The studio page: navigation stays on the page; links to the web open in the system
// browser; new windows are never opened here.
class StudioPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

    static bool isPageUrl(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

}  // namespace pavu
