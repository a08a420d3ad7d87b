#pragma once
#include <QWebEnginePage>

namespace pavu {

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
