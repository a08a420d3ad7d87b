#include "root_sandbox.h"

#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <unistd.h>
#endif

namespace pavu {

std::string rootSandboxRefusal() {
#ifdef __linux__
    if (::getuid() != 0) return {};
    // Either one switches the sandbox off for the web engine.
    if (std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) return {};
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags && std::strstr(flags, "--no-sandbox")) return {};
    return "the web engine's sandbox does not run as root: run Pavu as a normal user, or set QTWEBENGINE_DISABLE_SANDBOX=1";
#else
    return {};
#endif
}

}  // namespace pavu
