#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dialogs.h"
#include "files.h"
#include "service/services.h"

namespace pavu {

// Saving, copying and opening around exports, and the open-at-login switch.
class ExportService {
public:
    ExportService(Services& services, std::unique_ptr<ExportDialogs> dialogs)
        : services_(services), dialogs_(std::move(dialogs)) {}

    // Each gives the written path, or empty text when the user cancelled a dialog.
    // With a `destination` (a local absolute file path) no dialog is shown; only a path this
    // service's dialog gave is replaced, any other is written beside what is there.
    std::string saveImage(const std::string& name, const std::string& bytes, const std::string& destination = "");
    // Asks where a file will be saved before it is made; writes nothing.
    std::string pickSaveFile(const std::string& name);
    // With a `destination` (a local absolute folder, created when missing) no dialog is shown.
    std::string saveFolder(const std::string& folderName, const std::vector<FolderFile>& files,
                           const std::string& destination = "");
    // Asks where a deck's new folder of `count` images will go, before any of them exists;
    // writes nothing.
    std::string pickDeckFolder(const std::string& folderName, size_t count);
    // A folder whose images arrive one at a time: each is written into a hidden staging
    // folder beside its destination as it comes, in order; the folder appears whole on
    // finish, and nothing of it stays after cancel. The destination is the one chosen
    // beforehand or, when saving directly, the export folder; no dialog is shown.
    std::string beginFolder(const std::string& folderName, const std::string& destination);  // gives the upload's id
    void addFolderFile(const std::string& id, size_t index, const std::string& name, const std::string& bytes);
    std::string finishFolder(const std::string& id);
    void cancelFolder(const std::string& id);
    std::string chooseExportDir();
    void openFolder(const std::string& path);
    void reveal(const std::string& path);
    void copyImage(const std::string& png);
    void openExternal(const std::string& url);
    bool setOpenAtLogin(bool on);

private:
    struct Upload;
    std::shared_ptr<Upload> upload(const std::string& id);
    // Whether the save dialog gave `path`; it is given only once.
    bool takePicked(const std::string& path);

    Services& services_;
    std::unique_ptr<ExportDialogs> dialogs_;
    std::mutex uploadsMutex_;
    std::map<std::string, std::shared_ptr<Upload>> uploads_;
    // Paths the save dialog gave, which the user agreed to replace.
    std::mutex pickedMutex_;
    std::vector<std::string> pickedFiles_;
    unsigned long nextUpload_ = 0;
};

}  // namespace pavu
