#pragma once
#include <functional>
#include <string>

#include "json.h"

namespace pavu {

// What host modules need from the desktop shell (window, tray, page events). The Qt
// application implements it; tests use a recording fake. Every operation may be called
// from any thread.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void showStudio() = 0;
    virtual void hideStudio() = 0;
    // Sends a page event to the studio window's page only; dropped while no window exists.
    virtual void emitEvent(const std::string& name, const Json& payload) = 0;
    virtual void updateTrayShortcut(const std::string& accelerator) = 0;
    virtual void updateTrayUpdateStatus(const std::string& phase, const std::string& version) = 0;
    virtual void relaunch() = 0;
    // Runs `fn` on the main loop and waits for it (dialogs, clipboard). Runs inline when
    // already on the main loop.
    virtual void runOnMain(const std::function<void()>& fn) = 0;
};

}  // namespace pavu
