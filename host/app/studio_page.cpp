#include "studio_page.h"

#include <QDesktopServices>
#include <QUrl>

#include "page_scheme.h"

namespace pavu {

namespace {

void openExternally(const QUrl& url) {
    if (url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "mailto") QDesktopServices::openUrl(url);
}

// Receives the address of a link opened in a new window, hands it to the system
// browser and goes away.
class ExternalLinkPage : public QWebEnginePage {
public:
    explicit ExternalLinkPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        openExternally(url);
        deleteLater();
        return false;
    }
};

}  // namespace

bool StudioPage::isPageUrl(const QUrl& url) {
    return url.scheme() == PageSchemeHandler::kScheme && url.host() == PageSchemeHandler::kHost;
}

bool StudioPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isPageUrl(url)) return true;
    if (url.scheme() == "about" || url.scheme() == "data" || url.scheme() == "blob") return !isMainFrame;
    if (type == NavigationTypeLinkClicked) openExternally(url);
    return false;
}

QWebEnginePage* StudioPage::createWindow(WebWindowType) { return new ExternalLinkPage(profile(), this); }

}  // namespace pavu
