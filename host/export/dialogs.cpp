/*
 * Shows the export dialogs with Qt and puts PNG images on the clipboard. Every dialog runs inside
 * `shell->runOnMain` with the studio window as parent. The window is found by its title. When
 * there is no shell or no such window, the call throws `kNoWindow` instead of returning the empty
 * text that means the user cancelled.
 */
#include "dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QImageReader>
#include <QWidget>

#include "service/error.h"

namespace pavu {

namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The studio window is the top-level widget with the fixed title "Pavu".
QWidget* studioWindow() {
    // topLevelWidgets needs a widget application; a bare QGuiApplication has no widget windows to
    // search.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->windowTitle() == "Pavu") return w;
    return nullptr;
}

// A dialog asked to start in a folder that does not exist opens in the working folder;
// the export folder is made first, as opening it does.
void makeStartFolder(const QString& dir) {
    // Empty or relative paths are left alone; mkpath makes every missing parent.
    if (!dir.isEmpty() && QDir::isAbsolutePath(dir)) QDir().mkpath(dir);
}

const char* kNoWindow = "没有工作室窗口，无法打开对话框（浏览器模式请直接保存到默认导出目录）";

class StudioDialogs : public ExportDialogs {
public:
    explicit StudioDialogs(Services& services) : services_(services) {}

    std::string saveFile(const std::string& proposedPath) override {
        return onMain([&](QWidget* parent) {
            // For a proposed "/home/u/Exports/a.png", the folder "/home/u/Exports" is created
            // before the dialog opens, so the dialog opens there.
            makeStartFolder(QFileInfo(q(proposedPath)).path());
            return QFileDialog::getSaveFileName(parent, QString(), q(proposedPath));
        });
    }

    std::string chooseFolder(const FolderDialogOptions& o) override {
        return onMain([&](QWidget* parent) {
            QFileDialog dialog(parent);
            // Folder dialogs have no message line; the title carries it.
            dialog.setWindowTitle(o.message.empty() ? q(o.title) : q(o.title + " — " + o.message));
            dialog.setLabelText(QFileDialog::Accept, q(o.button));
            makeStartFolder(q(o.startDir));
            dialog.setDirectory(q(o.startDir));
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            dialog.setWindowModality(Qt::WindowModal);
            // A cancel, or an accept with nothing selected, yields an empty QString, which reaches
            // the caller as empty text.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
            return dialog.selectedFiles().first();
        });
    }

private:
    template <class Fn>
    std::string onMain(Fn show) {
        Shell* shell = services_.shell;
        if (!shell) throw Error(kNoWindow);
        std::string chosen;
        // `shown` tells a missing window apart from a cancel, since both leave `chosen` empty.
        bool shown = false;
        // `chosen` and `shown` are read only after runOnMain returns.
        shell->runOnMain([&] {
            QWidget* parent = studioWindow();
            if (!parent) return;
            shown = true;
            chosen = show(parent).toStdString();
        });
        if (!shown) throw Error(kNoWindow);
        return chosen;
    }

    Services& services_;
};

}  // namespace

std::unique_ptr<ExportDialogs> studioDialogs(Services& services) { return std::make_unique<StudioDialogs>(services); }

void copyPngToClipboard(Shell* shell, const std::string& png) {
    QByteArray bytes(png.data(), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    // The bytes are decoded only as PNG; other formats produce a null image and the error below.
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) throw Error("图片不是有效的 PNG：" + reader.errorString().toStdString());
    // The decode is checked first, so a bad image is reported even when no clipboard exists.
    if (!shell || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Error("没有可用的系统剪贴板");
    shell->runOnMain([&] { QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard); });
}

}  // namespace pavu
