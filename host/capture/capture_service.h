#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "capture.h"
#include "permission.h"
#include "service/call_context.h"
#include "service/services.h"
#include "shortcuts.h"

namespace pavu {

struct CaptureDeps {
    std::function<std::unique_ptr<CaptureSystem>()> makeSystem;
    CaptureClock* clock = &realClock();
    std::unique_ptr<GlobalHotkeys> hotkeys;
    std::unique_ptr<AccessPermission> permission;
    // Stores the accelerator as the settings' shortcut; throws pavu::Error.
    std::function<void(const std::string&)> saveShortcut;
};

// The global shortcut and selection capture, over the Studio state in `services`.
class CaptureService {
public:
    CaptureService(Services& services, CaptureDeps deps);
    ~CaptureService();  // stops the shortcut and waits for running captures

    // Registers the global shortcut; throws pavu::Error, keeping the previous one.
    void registerShortcut(const std::string& accelerator);
    Json setShortcut(const std::string& accelerator);
    // Lets go of the global shortcut while the page records a new one, so that its keys reach
    // the page; false takes it again. A registration in between ends the pause.
    void pauseShortcut(bool paused);
    Json status();
    bool grantAccess(const CallContext& ctx);
    // Starts one capture in a task of its own and returns at once.
    void captureSelection();
    // Stores a delivery as pending, replacing one the page has not taken, and tells the page.
    void deliver(const Capture& capture, const std::string& notice);
    // The pending delivery, taken; null when there is none.
    Json take();

private:
    void captureOnce();

    Services& services_;
    CaptureDeps deps_;
    Shortcuts shortcuts_;
    std::mutex tasksMu_;
    std::condition_variable tasksDone_;
    int runningTasks_ = 0;
    bool paused_ = false;  // under services_.studio.mu
};

}  // namespace pavu
