#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <filesystem>

#include "desktop.h"
#include "service/error.h"

namespace pavu {

namespace {
void xdgOpen(const std::string& target) {
    if (!QProcess::startDetached("xdg-open", {QString::fromStdString(target)}))
        throw Error("无法调用系统打开：" + target);
}
}  // namespace

void openUrlExternally(const std::string& url) {
    // Without a display xdg-open starts, finds no browser and fails after we returned.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        throw Error("没有可用的桌面浏览器，无法打开链接：" + url);
    xdgOpen(url);
}

void openFolderInFileManager(const std::string& path) { xdgOpen(path); }

void revealInFileManager(const std::string& path) {
    // The file manager interface selects the item; without one, open its folder.
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded)} << QString();
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    try {
        openFolderInFileManager(std::filesystem::path(path).parent_path().string());
    } catch (const std::exception&) {
    }
}

}  // namespace pavu
