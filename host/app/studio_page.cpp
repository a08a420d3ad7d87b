/*
 * Sets up the studio's web engine parts: a named profile with on-disk storage and the page scheme
 * handler, and a QWebChannel plus an injected script that expose the bridge to the page.
 * StudioPage keeps navigation on the page's own scheme and host and sends clicked web links to the
 * system browser. A request for a new window gets a short-lived page that forwards its first
 * navigation there and then deletes itself.
 */
#include "studio_page.h"

#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <iostream>

#include "page_scheme.h"
#include "platform/paths.h"
#include "service/page_bridge.h"

namespace pavu {

namespace {

// A missing resource is logged and yields empty bytes, so the injected script simply lacks that
// part.
QByteArray readResource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::cerr << "page runtime: missing " << path.toStdString() << std::endl;
        return {};
    }
    return f.readAll();
}

void openExternally(const QUrl& url) {
    // Only http, https and mailto leave the program; every other scheme is dropped.
    if (url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "mailto") QDesktopServices::openUrl(url);
}

// Receives the address of a link opened in a new window, hands it to the system
// browser and goes away.
class ExternalLinkPage : public QWebEnginePage {
public:
    explicit ExternalLinkPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

protected:
    // Every navigation is refused; deleteLater waits until the engine has returned from this call
    // before the page goes.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        openExternally(url);
        deleteLater();
        return false;
    }
};

}  // namespace

QString studioProfileFolder() {
    std::string dir = appDataDir();
    // Without an app data folder the profile falls back to Qt's cache location plus "/WebView".
    return dir.empty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/WebView"
                       : QString::fromStdString(dir) + "/WebView";
}

QWebEngineProfile* createStudioProfile(const QString& folder, QObject* parent) {
    // A named profile, unlike an off-the-record one, keeps its storage at the path set next.
    auto* profile = new QWebEngineProfile(QStringLiteral("studio"), parent);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + "/Cache");
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->installUrlSchemeHandler(PageSchemeHandler::kScheme, new PageSchemeHandler(profile));
    return profile;
}

void connectPageRuntime(QWebEnginePage* page, PageBridge* bridge) {
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("pavuBridge"), bridge);
    page->setWebChannel(channel);
    QWebEngineScript script;
    script.setName(QStringLiteral("pavu-runtime"));
    // Runs at document creation in the page's main world, so the bridge exists before the page's
    // own scripts; sub-frames do not get it.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // Both files are joined into one script, the channel library first.
    script.setSourceCode(QString::fromUtf8(readResource(":/qtwebchannel/qwebchannel.js") + "\n" +
                                           readResource(":/pavu-runtime/channel_runtime.js")));
    page->scripts().insert(script);
}

bool StudioPage::isPageUrl(const QUrl& url) {
    // Scheme and host must both match; another host on the same scheme counts as foreign.
    return url.scheme() == PageSchemeHandler::kScheme && url.host() == PageSchemeHandler::kHost;
}

bool StudioPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (isPageUrl(url)) return true;
    // about:, data: and blob: load only inside sub-frames and are refused in the main frame.
    if (url.scheme() == "about" || url.scheme() == "data" || url.scheme() == "blob") return !isMainFrame;
    // Any other address is refused; only a clicked link opens in the system browser, so a scripted
    // navigation to the web goes nowhere.
    if (type == NavigationTypeLinkClicked) openExternally(url);
    return false;
}

// The window type is ignored: every new window becomes an ExternalLinkPage parented to this page.
QWebEnginePage* StudioPage::createWindow(WebWindowType) { return new ExternalLinkPage(profile(), this); }

}  // namespace pavu
