#pragma once
#include "json.h"
#include "services.h"

namespace pavu {

// Registers the Studio methods of the host core: AppInfo, HideWindow, RelaunchApp,
// GetSettings and SaveSettings.
void installStudio(Services& services);

// The application facts; nothing is cached, every call asks again.
Json appInfo(const Services& services);

}  // namespace pavu
