#include "modules.h"

#include "service/studio_surface.h"

namespace pavu {

void installModules(Services& services) {
    installStudio(services);
    // The capture, export, AI and update modules install here.
}

}  // namespace pavu
