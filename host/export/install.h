#pragma once
#include "service/services.h"

namespace pavu {

// Adds CopyImage, SaveImage, PickSaveFile, SaveFolder, PickDeckFolder, ChooseExportDir, OpenFolder, Reveal, OpenExternal
// and SetOpenAtLogin, and fills the hooks openExportFolder and openAtLogin. Call once,
// after `services.shell` is set.
void installExport(Services& services);

}  // namespace pavu
