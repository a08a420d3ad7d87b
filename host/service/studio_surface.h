#pragma once
#include "json.h"
#include "services.h"

namespace pavu {

// Registers the Studio methods of the host core: AppInfo, HideWindow, RelaunchApp,
// GetSettings and SaveSettings.
void installStudio(Services& services);

// The application facts; nothing is cached, every call asks again.
Json appInfo(const Services& services);

// `downloadPage` and `makerLinks` ([{label, url}]) for AppInfo, each left out when the
// build names no web address for it. `makerLinks` holds "label=address" entries joined by ";".
Json aboutLinks(const std::string& downloadPage, const std::string& makerLinks);

}  // namespace pavu
