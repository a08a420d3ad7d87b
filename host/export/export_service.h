#pragma once
#include <memory>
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
    std::string saveImage(const std::string& name, const std::string& bytes);
    // With a `destination` (a local absolute folder, created when missing) no dialog is shown.
    std::string saveFolder(const std::string& folderName, const std::vector<FolderFile>& files,
                           const std::string& destination = "");
    // Asks where a deck's new folder of `count` images will go, before any of them exists;
    // writes nothing.
    std::string pickDeckFolder(const std::string& folderName, size_t count);
    std::string chooseExportDir();
    void openFolder(const std::string& path);
    void reveal(const std::string& path);
    void copyImage(const std::string& png);
    void openExternal(const std::string& url);
    bool setOpenAtLogin(bool on);

private:
    Services& services_;
    std::unique_ptr<ExportDialogs> dialogs_;
};

}  // namespace pavu
