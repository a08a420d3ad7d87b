#pragma once
#include "service/services.h"

namespace pavu {

// Lets every host module add its Studio methods and fill its hooks.
void installModules(Services& services);

}  // namespace pavu
