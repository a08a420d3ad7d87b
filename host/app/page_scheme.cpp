/*
 * Serves the page's files built into the program over the pavu scheme: registerScheme declares the
 * scheme before the application object exists, and requestStarted answers each request from the
 * ":/page" resources with the content security policy put into the page.
 */
#include "page_scheme.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "service/page_files.h"

namespace pavu {

void PageSchemeHandler::registerScheme() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // Only GET requests for host studio are served; every other host or method is denied.
    if (url.host() != kHost || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Qt 6.4 cannot set response headers here: the policy travels as a meta element.
    const QByteArray csp = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + pageCsp() + "\">";
    auto file = readPageFile(":/page", url.path(), csp);
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer is a child of the job, so Qt deletes it with the job after the reply has been
    // read.
    auto* buffer = new QBuffer(job);
    buffer->setData(file->body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(file->mimeType, buffer);
}

}  // namespace pavu
