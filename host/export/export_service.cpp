#include "export_service.h"

#include <QUrl>
#include <algorithm>
#include <chrono>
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

// A place chosen before the file or cards were made, checked again now that it is written to.
const std::string& checkedChoice(const std::string& path, const std::string& refusal) {
    if (!isLocalAbsolutePath(path)) throw Error(refusal + path);
    return path;
}

// Where a deck's new folder goes without a dialog: the place chosen beforehand, or the
// export folder when saving there directly; empty text when a dialog has to ask.
std::string deckParent(const std::string& destination, const Settings& s) {
    if (!destination.empty()) return checkedChoice(destination, "导出位置必须是本机文件夹的完整路径：");
    std::string dir = resolveExportDir(s);
    return s.autoSaveToDefault ? dir : "";
}

// What the save dialog proposes: the name in the export folder.
std::string proposedFile(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : pathUTF8(utf8Path(dir) / utf8Path(name));
}

constexpr size_t kMaxPickedFiles = 4;

// The export is written either way: a file manager that does not come up spoils nothing,
// and the page names the saved path.
void revealSaved(ExportService& svc, const std::string& path) {
    try {
        svc.reveal(path);
    } catch (const std::exception&) {
    }
}

}  // namespace

std::string ExportService::saveImage(const std::string& name, const std::string& bytes, const std::string& destination) {
    Settings s = loadSettings();
    std::string dir = resolveExportDir(s);
    std::string n = sanitizeEntryName(name, "Pavu海报.png");
    std::string path;
    if (!destination.empty()) {
        fs::path target = utf8Path(checkedChoice(destination, "保存位置必须是本机文件的完整路径："));
        if (takePicked(destination)) {
            path = destination;
            writeReplacingFile(path, bytes);  // the user chose this name
        } else {
            path = writeUniqueFile(pathUTF8(target.parent_path()), sanitizeEntryName(pathUTF8(target.filename()), n), bytes);
        }
    } else if (s.autoSaveToDefault && !dir.empty()) {
        path = writeUniqueFile(dir, n, bytes);
    } else {
        path = dialogs_->saveFile(proposedFile(dir, n));
        if (path.empty()) return "";
        writeReplacingFile(path, bytes);  // the user chose this name
    }
    if (s.autoRevealExport) revealSaved(*this, path);
    return path;
}

std::string ExportService::pickSaveFile(const std::string& name) {
    std::string path = dialogs_->saveFile(proposedFile(resolveExportDir(loadSettings()), sanitizeEntryName(name, "Pavu海报.png")));
    if (path.empty()) return "";
    std::lock_guard lock(pickedMutex_);
    pickedFiles_.push_back(path);
    // A page that went away leaves its choice behind; only the newest few are kept.
    if (pickedFiles_.size() > kMaxPickedFiles) pickedFiles_.erase(pickedFiles_.begin());
    return path;
}

bool ExportService::takePicked(const std::string& path) {
    std::lock_guard lock(pickedMutex_);
    auto it = std::find(pickedFiles_.begin(), pickedFiles_.end(), path);
    if (it == pickedFiles_.end()) return false;
    pickedFiles_.erase(it);
    return true;
}

std::string ExportService::saveFolder(const std::string& folderName, const std::vector<FolderFile>& files,
                                      const std::string& destination) {
    if (files.empty()) throw Error("没有可导出的图片");
    Settings s = loadSettings();
    std::string m = sanitizeEntryName(folderName, "Pavu海报");
    std::string parent = deckParent(destination, s);
    if (parent.empty()) {
        parent = dialogs_->chooseFolder(deckFolderDialog(m, files.size(), resolveExportDir(s)));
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

// Uploads left open by a page that went away are dropped once this many newer ones exist.
constexpr size_t kMaxOpenUploads = 4;

struct ExportService::Upload {
    std::mutex mutex;
    std::string folderName;
    std::unique_ptr<StagedFiles> staged;
    bool finished = false;  // an add that raced the finish must not write any more
};

std::string ExportService::beginFolder(const std::string& folderName, const std::string& destination) {
    std::string parent = deckParent(destination, loadSettings());
    // The cards are written where the folder goes as they come: the place is settled first.
    if (parent.empty()) throw Error("请先选择导出位置");
    auto up = std::make_shared<Upload>();
    up->folderName = sanitizeEntryName(folderName, "Pavu海报");
    // Staged beside the target, so that finishing is one rename.
    up->staged = std::make_unique<StagedFiles>(parent);
    removeStaleWorkFolders(parent, kStagingPrefix, std::chrono::hours(24));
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
    std::string path = up->staged->publishFolder(up->folderName);
    if (loadSettings().autoRevealExport) revealSaved(*this, path);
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
