#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "settings/settings.h"

namespace pavu {

// One image of a set, as the page sends it.
struct FolderFile {
    std::string name;  // wished file name; may be empty
    std::string data;  // the encoded image file
};

// The trimmed exportDir, else the user's downloads folder; empty when neither exists.
std::string resolveExportDir(const Settings& s);

// Whether Windows keeps `name` for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9), with any
// extension, in any letter case.
bool isWindowsDeviceName(const std::string& name);

// `name` made safe as one file or folder name; `fallback` when nothing is left.
std::string sanitizeEntryName(const std::string& name, const std::string& fallback);

// Writes `bytes` into `folder` (created with its parents) under `name`, or "base-2.ext",
// "base-3.ext", ... when taken (base shortened to fit 255 bytes): never overwrites. Gives
// the path; throws pavu::Error.
std::string writeUniqueFile(const std::string& folder, const std::string& name, const std::string& bytes);

// Writes `bytes` to `path`, creating or replacing the file (mode 0644); throws pavu::Error.
void writeReplacingFile(const std::string& path, const std::string& bytes);

// Creates a new folder `folderName` (or "folderName-2", ...) inside `folder` and writes the
// files into it. Gives the new folder's path; throws pavu::Error.
std::string writeFolderFiles(const std::string& folder, const std::string& folderName, const std::vector<FolderFile>& files);

// Removes the folders in `dir` named `prefix` + process id + "-" + anything that are older
// than `maxAge` and whose process is not running: what a killed run left behind.
void removeStaleWorkFolders(const std::string& dir, const std::string& prefix, std::chrono::hours maxAge);
// Prefix of the hidden staging folders of StagedFiles.
inline constexpr const char* kStagingPrefix = ".pavu-staging-";

// Files written into a hidden folder inside `folder` and published with one rename, so that
// nobody ever sees part of the set; what is not published is removed. Names follow
// writeUniqueFile and writeFolderFiles: never over an existing file or folder.
class StagedFiles {
public:
    // Creates `folder` with its parents; throws pavu::Error.
    explicit StagedFiles(const std::string& folder);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Writes the next file under `name` made safe (the same name replaces the earlier file).
    void add(const std::string& name, const std::string& bytes);
    // The names written, in order.
    const std::vector<std::string>& names() const { return names_; }
    // The files as a new folder `folderName` (or "folderName-2", ...). Gives its path.
    std::string publishFolder(const std::string& folderName) { return publishFolderIn(folder_, folderName); }
    // The same inside another folder; across volumes the files are copied there first.
    std::string publishFolderIn(const std::string& folder, const std::string& folderName);
    // The one file under its name (or "base-2.ext", ...). Gives its path.
    std::string publishFile();

private:
    std::string folder_, staging_;
    std::vector<std::string> names_;
};

}  // namespace pavu
