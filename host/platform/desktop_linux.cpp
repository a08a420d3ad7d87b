#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "desktop.h"
#include "service/error.h"

namespace pavu {

namespace {

// How long the opener has to answer. xdg-open ends at once when it hands the target on,
// and with failure when nothing can open it; in a bare session it may instead run the
// application in the foreground, which then counts as opened.
constexpr int kOpenerAnswerMs = 2000;

// The last line the opener wrote on its error output, briefly.
std::string lastLine(const QByteArray& out) {
    QList<QByteArray> lines = out.trimmed().split('\n');
    std::string line = lines.isEmpty() ? std::string() : lines.last().trimmed().toStdString();
    return line.size() > 200 ? line.substr(0, 200) + "…" : line;
}

// Runs xdg-open on `target`; throws pavu::Error when it cannot start or ends with failure.
void xdgOpen(const std::string& target) {
    auto answer = std::make_shared<std::promise<std::string>>();  // the error; empty: opened
    std::future<std::string> answered = answer->get_future();
    // The process lives on its own thread, so that an opener that stays in the
    // foreground is neither killed nor waited for.
    std::thread([target, answer] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("xdg-open", {QString::fromStdString(target)});
        if (!p.waitForStarted(kOpenerAnswerMs)) {
            answer->set_value("无法启动系统打开程序 xdg-open：" + p.errorString().toStdString());
            return;
        }
        if (!p.waitForFinished(kOpenerAnswerMs)) {
            answer->set_value("");
            while (!p.waitForFinished(60000)) p.readAllStandardError();
            return;
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
            answer->set_value("");
            return;
        }
        std::string why = p.exitStatus() == QProcess::NormalExit ? "退出码 " + std::to_string(p.exitCode()) : "异常退出";
        std::string detail = lastLine(p.readAllStandardError());
        answer->set_value("系统无法打开「" + target + "」：xdg-open " + why + (detail.empty() ? "" : "（" + detail + "）"));
    }).detach();
    if (std::string error = answered.get(); !error.empty()) throw Error(error);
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
    openFolderInFileManager(std::filesystem::path(path).parent_path().string());
}

}  // namespace pavu
