#pragma once
#include "service/services.h"

namespace pavu {

// Adds SetShortcut, PauseShortcut, Status, GrantAccess and Take, and fills the hooks registerShortcut,
// captureSelection, grantAccess and prettyAccelerator. Call once, after `services.shell` is
// set; the capture state lives as long as `services`.
void installCapture(Services& services);

}  // namespace pavu
