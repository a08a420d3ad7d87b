#include "export_service.h"

#include <QUrl>
#include <cstdio>
#include <filesystem>

#include "platform/autostart.h"
#include "platform/desktop.h"
#include "service/error.h"
#include "service/trim.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {

fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string textOf(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string folderMessage(const std::string& folderName, size_t count) {
    return "将在所选目录下创建文件夹「" + folderName + "」并保存 " + std::to_string(count) + " 张图片";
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
        path = dialogs_->saveFile(dir.empty() ? n : textOf(pathOf(dir) / pathOf(n)));
        if (path.empty()) return "";
        writeReplacingFile(path, bytes);  // the user chose this name
    }
    if (s.autoRevealExport) reveal(path);
    return path;
}

std::string ExportService::saveFolder(const std::string& folderName, const std::vector<FolderFile>& files) {
    if (files.empty()) throw Error("没有可导出的图片");
    Settings s = loadSettings();
    std::string dir = resolveExportDir(s);
    std::string m = sanitizeEntryName(folderName, "Pavu海报");
    std::string path;
    if (s.autoSaveToDefault && !dir.empty()) {
        std::error_code ec;
        fs::create_directories(pathOf(dir), ec);
        if (ec) throw Error("无法创建文件夹 " + dir + "：" + ec.message());
        path = writeFolderFiles(dir, m, files);
    } else {
        std::string chosen = dialogs_->chooseFolder({"选择导出位置", "导出到这里", folderMessage(m, files.size()), dir});
        if (chosen.empty()) return "";
        path = writeFolderFiles(chosen, m, files);
    }
    if (s.autoRevealExport) reveal(path);
    return path;
}

// Uploads left open by a page that went away are dropped once this many newer ones exist.
constexpr size_t kMaxOpenUploads = 4;

struct ExportService::Upload {
    std::mutex mutex;
    std::string folderName;
    bool toDefault = false;  // the export folder, without a dialog
    std::string defaultDir;
    std::unique_ptr<StagedFiles> staged;
    bool finished = false;  // an add that raced the finish must not write any more
};

std::string ExportService::beginFolder(const std::string& folderName) {
    Settings s = loadSettings();
    auto up = std::make_shared<Upload>();
    up->folderName = sanitizeEntryName(folderName, "Pavu海报");
    up->defaultDir = resolveExportDir(s);
    up->toDefault = s.autoSaveToDefault && !up->defaultDir.empty();
    // Staged where the folder will most likely go, so that finishing is one rename; before
    // a dialog has chosen, outside the user's folders.
    std::string stageIn = up->toDefault ? up->defaultDir : textOf(fs::temp_directory_path());
    if (up->toDefault) {
        std::error_code ec;
        fs::create_directories(pathOf(stageIn), ec);
        if (ec) throw Error("无法创建文件夹 " + stageIn + "：" + ec.message());
    }
    removeStaleWorkFolders(stageIn, kStagingPrefix, std::chrono::hours(24));
    up->staged = std::make_unique<StagedFiles>(stageIn);
    std::lock_guard lock(uploadsMutex_);
    char id[32];
    std::snprintf(id, sizeof id, "folder-%010lu", ++nextUpload_);  // in the order begun
    uploads_[id] = up;
    while (uploads_.size() > kMaxOpenUploads) uploads_.erase(uploads_.begin());
    return id;
}

std::shared_ptr<ExportService::Upload> ExportService::upload(const std::string& id) {
    std::lock_guard lock(uploadsMutex_);
    auto it = uploads_.find(id);
    if (it == uploads_.end()) throw Error("导出已取消或已结束，请重新导出");
    return it->second;
}

void ExportService::addFolderFile(const std::string& id, size_t index, const std::string& name, const std::string& bytes) {
    auto up = upload(id);
    std::lock_guard lock(up->mutex);
    if (up->finished) throw Error("导出已取消或已结束，请重新导出");
    // The images must arrive in deck order: a gap or a repeat would misnumber the folder.
    if (index != up->staged->names().size()) throw Error("图片顺序有误，请重新导出");
    up->staged->add(name, bytes);
}

std::string ExportService::finishFolder(const std::string& id) {
    auto up = upload(id);
    cancelFolder(id);  // no longer open: the staged files go with `up` unless published
    std::lock_guard lock(up->mutex);
    up->finished = true;
    size_t count = up->staged->names().size();
    if (count == 0) throw Error("没有可导出的图片");
    std::string dir = up->defaultDir;
    if (!up->toDefault) {
        dir = dialogs_->chooseFolder({"选择导出位置", "导出到这里", folderMessage(up->folderName, count), dir});
        if (dir.empty()) return "";
    }
    std::string path = up->staged->publishFolderIn(dir, up->folderName);
    if (loadSettings().autoRevealExport) reveal(path);
    return path;
}

void ExportService::cancelFolder(const std::string& id) {
    std::lock_guard lock(uploadsMutex_);
    uploads_.erase(id);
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
    fs::create_directories(pathOf(dir), ec);
    if (ec) throw Error("无法创建文件夹 " + dir + "：" + ec.message());
    openFolderInFileManager(dir);
}

void ExportService::reveal(const std::string& path) {
    if (!isLocalAbsolutePath(path)) return;
    try {
        revealInFileManager(path);
    } catch (const std::exception&) {
    }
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
