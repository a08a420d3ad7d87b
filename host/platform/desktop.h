#pragma once
#include <string>

namespace pavu {

// Opens an address with the default browser; throws pavu::Error when it cannot be handed
// to the system. The caller decides which addresses may be opened.
void openUrlExternally(const std::string& url);
// Opens a folder in the file manager; throws pavu::Error when the file manager cannot be
// started or reports failure.
void openFolderInFileManager(const std::string& path);
// Shows a file or folder selected in its folder; throws pavu::Error like openFolderInFileManager.
void revealInFileManager(const std::string& path);

}  // namespace pavu
