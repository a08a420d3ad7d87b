#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace pavu {

// The page's files as the host serves them, from Qt resources (":/page") or a folder.
struct PageFile {
    QByteArray body;
    QByteArray mimeType;
};

// Content Security Policy of the page: scripts only from the page itself; styles, fonts
// and font downloads may also come from the web-font sources.
QByteArray pageCsp();

// `path` is the URL path ("/" for index.html). Refuses anything that leaves `root`.
// `headExtra` is inserted at the start of each HTML page's <head>.
std::optional<PageFile> readPageFile(const QString& root, const QString& path, const QByteArray& headExtra);

}  // namespace pavu
