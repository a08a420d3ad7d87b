#include "modules.h"

#include "ai/install.h"
#include "capture/install.h"
#include "export/install.h"
#include "service/studio_surface.h"
#include "update/install.h"

namespace pavu {

void installModules(Services& services) {
    installStudio(services);
    installCapture(services);
    installExport(services);
    installAI(services);
    // After the AI module, so the updater finds syncUpdaterProxy set.
    installUpdates(services);
}

}  // namespace pavu
