#include "offscreen_render.h"

#include <QCoreApplication>
#include <QDir>
#include <filesystem>
#include <iostream>

#include "export/files.h"
#include "platform/error_text.h"
#include "service/terminal_text.h"
#include "service/utf8_path.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {

fs::path pathOf(const QString& p) { return utf8Path(p.toStdString()); }

// The storage copy's folder in the temporary folder: the prefix, the process id, "-".
constexpr const char* kStoragePrefix = "pavu-render-";

}  // namespace

void prepareOffscreenQt() {
    // No display is needed: the page draws into canvases, never onto a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error carries the command's own warnings and errors; Qt's notes about the
    // missing screen and graphics are not for the user.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << terminalText(message.toStdString()) << std::endl;
    });
    // The web engine's processes write their own log lines there: only fatal ones.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --log-level=3");
}

std::unique_ptr<QTemporaryDir> makeRenderStorage() {
    removeStaleWorkFolders(QDir::tempPath().toStdString(), kStoragePrefix, kStaleAfter);
    return std::make_unique<QTemporaryDir>(
        QDir::temp().filePath(kStoragePrefix + QString::number(QCoreApplication::applicationPid()) + "-XXXXXX"));
}

void copyStudioStorage(const QString& from, const QString& to, const std::function<void(const std::string&)>& warn) {
    for (const char* part : {"Local Storage", "IndexedDB"}) {
        fs::path src = pathOf(from + "/" + part);
        std::error_code ec;
        if (!fs::is_directory(src, ec)) continue;
        fs::copy(src, pathOf(to + "/" + part), fs::copy_options::recursive, ec);
        if (ec) warn("warning: the studio's stored style could not be read (" + errorText(ec) + ")");
    }
}

}  // namespace pavu
