/*
 * Serves the page's files from a root directory. readPageFile maps a request path to a file under
 * root and refuses paths that clean up to outside it. It reads the whole file, picks a content
 * type by extension and splices extra head markup into HTML. pageCsp builds the content security
 * policy, which lets fonts, styles and fetches come only from the page itself and a fixed list of
 * font hosts.
 */
#include "page_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pavu {

namespace {

const char* kFontSources = "https://cdn.jsdelivr.net https://unpkg.com https://fontsapi.zeoseven.com "
                           "https://fonts.googleapis.com https://fonts.gstatic.com";

QByteArray mimeFor(const QString& path) {
    static const QList<QPair<QString, QByteArray>> types = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"}, {".gif", "image/gif"},
        {".ico", "image/x-icon"}, {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"},
        {".otf", "font/otf"}, {".txt", "text/plain; charset=utf-8"}, {".wasm", "application/wasm"},
    };
    // The first matching suffix wins, case-insensitively; unknown extensions fall back to
    // octet-stream.
    for (const auto& [ext, type] : types)
        if (path.endsWith(ext, Qt::CaseInsensitive)) return type;
    return "application/octet-stream";
}

}  // namespace

QByteArray pageCsp() {
    return QByteArray("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; ") +
           "style-src 'self' 'unsafe-inline' " + kFontSources + "; font-src 'self' data: blob: " + kFontSources +
           "; connect-src 'self' data: blob: " + kFontSources +
           "; img-src 'self' data: blob:; media-src 'self' data: blob:; object-src 'none'; base-uri 'none'; "
           "frame-src 'none'; form-action 'none'";
}

std::optional<PageFile> readPageFile(const QString& root, const QString& path, const QByteArray& headExtra) {
    QString rel = path == "/" || path.isEmpty() ? QStringLiteral("index.html") : path.mid(path.startsWith('/') ? 1 : 0);
    QString clean = QDir::cleanPath(rel);
    // After cleanPath, "a/../../x" becomes "../x" and is refused by the ".." test; an empty or
    // absolute result is refused too.
    if (clean.isEmpty() || clean.startsWith("..") || clean.startsWith('/') || clean.contains("/../")) return std::nullopt;
    QFile file(root + "/" + clean);
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    PageFile out{file.readAll(), mimeFor(clean)};
    if (clean.endsWith(".html") && !headExtra.isEmpty()) {
        qsizetype head = out.body.indexOf("<head>");
        // Inserted just after the first "<head>" (6 characters), or at the very start when there
        // is none; the match is case-sensitive, so "<HEAD>" counts as none.
        qsizetype at = head < 0 ? 0 : head + 6;
        out.body.insert(at, headExtra);
    }
    return out;
}

}  // namespace pavu
