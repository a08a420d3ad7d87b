#pragma once
#include <functional>
#include <stop_token>
#include <string>

#include "method_table.h"
#include "platform/secrets.h"
#include "shell.h"
#include "studio.h"
#include "wake_signal.h"

namespace pavu {

// The process-wide wiring between host modules. Each module's install function adds its
// Studio methods to `methods` and fills the hooks it owns; a hook left empty does nothing.
struct Services {
    Shell* shell = nullptr;
    // Version of this build as the shell reports it (AppInfo falls back to "0.5.1").
    std::string appVersion;
    // The about tab's addresses from the build settings (installStudio fills them): the
    // download page, and the maker's links as "label=address" entries joined by ";".
    std::string downloadPage;
    std::string makerLinks;
    StudioState studio;
    WakeSignal updateWake;
    MethodTable methods;

    // Global shortcut (capture module): registers an accelerator; throws pavu::Error on failure.
    std::function<void(const std::string& accelerator)> registerShortcut;
    // Credential store for the proxy's password; the system's when null.
    SecretStore* secrets = nullptr;
    // Network proxy for the updater's HTTP client (AI access module).
    std::function<void(const std::string& proxy)> syncUpdaterProxy;
    // Background update loop (update module): runs until the stop signal fires.
    std::function<void(std::stop_token stop)> startUpdateLoop;
    // Facts for AppInfo.
    std::function<bool()> updaterEnabled;
    std::function<bool()> openAtLogin;
    // Tray actions owned by other modules.
    std::function<void()> captureSelection;
    std::function<void()> openExportFolder;
    std::function<void(const CallContext&)> grantAccess;
    std::function<bool()> isUpdateReady;
    // Symbol form of an accelerator for the tray's capture item (capture module); the
    // accelerator text itself is shown while it is empty.
    std::function<std::string(const std::string& accelerator)> prettyAccelerator;
};

}  // namespace pavu
