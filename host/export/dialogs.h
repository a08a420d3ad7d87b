#pragma once
#include <memory>
#include <string>

#include "service/services.h"

namespace pavu {

struct FolderDialogOptions {
    std::string title;
    std::string button;
    std::string message;  // may be empty
    std::string startDir;
};

// The system dialogs of the export operations, modal to the studio window. Each gives
// the chosen path, or empty text when the user cancels; throws pavu::Error when no dialog
// can be shown (no studio window, as in browser mode).
class ExportDialogs {
public:
    virtual ~ExportDialogs() = default;
    virtual std::string saveFile(const std::string& proposedPath) = 0;
    virtual std::string chooseFolder(const FolderDialogOptions& options) = 0;
};

// Qt dialogs run on the main loop through the shell of `services`.
std::unique_ptr<ExportDialogs> studioDialogs(Services& services);

// Puts a PNG image on the system clipboard; throws pavu::Error with the decoder's or the
// clipboard's error. The clipboard is left as it was when the bytes are not a valid PNG.
void copyPngToClipboard(Shell* shell, const std::string& png);

}  // namespace pavu
