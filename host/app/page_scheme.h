#pragma once
#include <QWebEngineUrlSchemeHandler>

namespace pavu {

// pavu://studio/ serves the page's files stored in the program (":/page").
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    static constexpr const char* kScheme = "pavu";
    static constexpr const char* kHost = "studio";

    // Before the application object exists.
    static void registerScheme();

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace pavu
