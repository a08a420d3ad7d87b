#pragma once
#include "service/services.h"

namespace pavu {

// Adds CheckUpdate, InstallUpdate, SkipUpdateVersion and GetUpdateStatus to the method
// table and fills the hooks startUpdateLoop (runs the background loop on the calling task
// until the stop signal fires), updaterEnabled and isUpdateReady. Also removes
// what earlier installs left in the program folder. Call once at start.
void installUpdates(Services& services);

}  // namespace pavu
