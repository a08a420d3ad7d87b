#include "export_service.h"

#include <QUrl>
#include <cstdio>
#include <filesystem>

#include "platform/autostart.h"
#include "platform/desktop.h"
#include "service/error.h"
#include "service/trim.h"
#include "service/utf8_path.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {

FolderDialogOptions deckFolderDialog(const std::string& folderName, size_t count, const std::string& startDir) {
    return {"选择导出位置", "导出到这里",
            "将在所选目录下创建文件夹「" + folderName + "」并保存 " + std::to_string(count) + " 张图片", startDir};
}

// The export is written either way: a file manager that does not come up spoils nothing,
// and the page names the saved path.
void revealSaved(ExportService& svc, const std::string& path) {
    try {
        svc.reveal(path);
    } catch (const std::exception&) {
    }
}

}  // namespace

std::string ExportService::saveImage(const std::string& name, const std::string& bytes) {
    Settings s = loadSettings();
    std::string dir = resolveExportDir(s);
    std::string n = sanitizeEntryName(name, "Pavu海报.png");
    std::string path;
    if (s.autoSaveToDefault && !dir.empty()) {
        path = writeUniqueFile(dir, n, bytes);
    } else {
        path = dialogs_->saveFile(dir.empty() ? n : pathUTF8(utf8Path(dir) / utf8Path(n)));
        if (path.empty()) return "";
        writeReplacingFile(path, bytes);  // the user chose this name
    }
    if (s.autoRevealExport) revealSaved(*this, path);
    return path;
}

std::string ExportService::saveFolder(const std::string& folderName, const std::vector<FolderFile>& files,
                                      const std::string& destination) {
    if (files.empty()) throw Error("没有可导出的图片");
    Settings s = loadSettings();
    std::string dir = resolveExportDir(s);
    std::string m = sanitizeEntryName(folderName, "Pavu海报");
    std::string parent = destination;
    if (!parent.empty()) {
        // Chosen before the cards were drawn: checked again now that it is written to.
        if (!isLocalAbsolutePath(parent)) throw Error("导出位置必须是本机文件夹的完整路径：" + parent);
    } else if (s.autoSaveToDefault && !dir.empty()) {
        parent = dir;
    } else {
        parent = dialogs_->chooseFolder(deckFolderDialog(m, files.size(), dir));
        if (parent.empty()) return "";
    }
    std::error_code ec;
    fs::create_directories(utf8Path(parent), ec);
    if (ec) throw Error("无法创建文件夹 " + parent + "：" + ec.message());
    std::string path = writeFolderFiles(parent, m, files);
    if (s.autoRevealExport) revealSaved(*this, path);
    return path;
}

std::string ExportService::pickDeckFolder(const std::string& folderName, size_t count) {
    std::string dir = resolveExportDir(loadSettings());
    return dialogs_->chooseFolder(deckFolderDialog(sanitizeEntryName(folderName, "Pavu海报"), count, dir));
}

std::string ExportService::chooseExportDir() {
    std::string dir = resolveExportDir(loadSettings());
    return dialogs_->chooseFolder({"选择默认导出位置", "设为默认位置", "", dir});
}

void ExportService::openFolder(const std::string& path) {
    std::string dir = trimAscii(path);
    if (dir.empty()) dir = resolveExportDir(loadSettings());
    if (dir.empty()) throw Error("未找到可用的导出目录");
    // The system opener would follow an address ("mailto:", "https://") or a relative path.
    if (!isLocalAbsolutePath(dir)) throw Error("只能打开本机文件夹的完整路径：" + dir);
    std::error_code ec;
    fs::create_directories(utf8Path(dir), ec);
    if (ec) throw Error("无法创建文件夹 " + dir + "：" + ec.message());
    openFolderInFileManager(dir);
}

void ExportService::reveal(const std::string& path) {
    if (!isLocalAbsolutePath(path)) throw Error("只能显示本机文件的完整路径：" + path);
    revealInFileManager(path);
}

void ExportService::copyImage(const std::string& png) { copyPngToClipboard(services_.shell, png); }

void ExportService::openExternal(const std::string& url) {
    QUrl parsed(QString::fromStdString(trimAscii(url)));
    QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "http" && scheme != "https"))
        throw Error("仅支持打开 http/https 链接");
    openUrlExternally(parsed.toString(QUrl::FullyEncoded).toStdString());
}

bool ExportService::setOpenAtLogin(bool on) {
    try {
        pavu::setOpenAtLogin(on);
    } catch (const std::exception& e) {
        std::string msg = e.what();
        if (msg.find("Login Items") != std::string::npos) throw Error("请在「系统设置 → 通用 → 登录项」中允许 Pavu 开机启动");
        if (msg.find("app bundle") != std::string::npos) throw Error("仅正式安装的 Pavu.app 支持设置开机自动启动");
        throw Error(msg);
    }
    return openAtLogin();
}

}  // namespace pavu
