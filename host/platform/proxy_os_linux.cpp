#include "proxy.h"

namespace pavu {

// On Linux the proxy environment variables are the system configuration.
std::string osProxyFor(const std::string&) { return {}; }

}  // namespace pavu
