#include "capture_service.h"

#include <thread>

#include "accelerator.h"
#include "service/error.h"
#include "service/trim.h"

namespace pavu {

CaptureService::CaptureService(Services& services, CaptureDeps deps)
    : services_(services), deps_(std::move(deps)), shortcuts_(std::move(deps_.hotkeys)) {}

CaptureService::~CaptureService() {
    std::string held;
    {
        std::lock_guard lock(services_.studio.mu);
        held = services_.studio.shortcut;
    }
    if (!held.empty()) shortcuts_.remove(held);
    std::unique_lock lock(tasksMu_);
    tasksDone_.wait(lock, [this] { return runningTasks_ == 0; });
}

void CaptureService::registerShortcut(const std::string& accelerator) {
    StudioState& st = services_.studio;
    std::string current;
    {
        std::lock_guard lock(st.mu);
        current = st.shortcut;
    }
    // The same keys written another way: nothing to register, only the text changes.
    if (shortcuts_.has(current) && sameShortcut(accelerator, current)) {
        std::lock_guard lock(st.mu);
        st.shortcut = accelerator;
        st.shortcutErr.clear();
        if (services_.shell && accelerator != current) services_.shell->updateTrayShortcut(accelerator);
        return;
    }
    std::string failure;
    try {
        shortcuts_.add(accelerator, [this] { captureSelection(); });
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::lock_guard lock(st.mu);
    if (!failure.empty()) {
        st.shortcutErr = failure;
        throw Error(failure);
    }
    // Same keys are possible only while paused: then the new registration is the one to keep.
    if (!current.empty() && !sameShortcut(current, accelerator)) shortcuts_.remove(current);
    st.shortcut = accelerator;
    st.shortcutErr.clear();
    paused_ = false;
    if (services_.shell) services_.shell->updateTrayShortcut(accelerator);
}

Json CaptureService::setShortcut(const std::string& accelerator) {
    std::string a = trimAscii(accelerator);
    if (a.empty()) throw Error("快捷键不能为空");
    registerShortcut(a);
    deps_.saveShortcut(a);
    return status();
}

void CaptureService::pauseShortcut(bool paused) {
    StudioState& st = services_.studio;
    std::lock_guard lock(st.mu);
    if (paused == paused_ || st.shortcut.empty()) return;
    if (paused) {
        shortcuts_.remove(st.shortcut);
    } else {
        try {
            shortcuts_.add(st.shortcut, [this] { captureSelection(); });
        } catch (const std::exception& e) {
            // Another program took the keys meanwhile: reported like any failed registration.
            st.shortcutErr = e.what();
        }
    }
    paused_ = paused;
}

Json CaptureService::status() {
    std::lock_guard lock(services_.studio.mu);
    bool trusted = deps_.permission->granted();
    return Json{{"shortcut", services_.studio.shortcut},
                {"shortcutError", services_.studio.shortcutErr},
                {"trusted", trusted}};
}

bool CaptureService::grantAccess(const CallContext& ctx) {
    if (deps_.permission->request()) return true;
    deps_.permission->openSettings();
    while (!deps_.permission->granted()) {
        if (!ctx.sleepFor(std::chrono::milliseconds(250))) return deps_.permission->granted();
    }
    return true;
}

void CaptureService::captureSelection() {
    {
        std::lock_guard lock(tasksMu_);
        runningTasks_++;
    }
    std::thread([this] {
        captureOnce();
        std::lock_guard lock(tasksMu_);
        runningTasks_--;
        tasksDone_.notify_all();
    }).detach();
}

void CaptureService::captureOnce() {
    CaptureResult r;
    try {
        auto sys = deps_.makeSystem();
        r = runCapture(*sys, *deps_.clock);
    } catch (const std::exception& e) {
        r = {{}, CaptureFault::Other, e.what()};
    }
    deliver(r.capture, captureNotice(r));
    if (services_.shell) services_.shell->showStudio();
}

void CaptureService::deliver(const Capture& capture, const std::string& notice) {
    int64_t seq;
    {
        std::lock_guard lock(services_.studio.mu);
        seq = ++services_.studio.seq;
        services_.studio.pending = Json{{"seq", seq}, {"capture", captureToJson(capture)}, {"notice", notice}};
    }
    if (services_.shell) services_.shell->emitEvent("captured", seq);
}

Json CaptureService::take() {
    std::lock_guard lock(services_.studio.mu);
    Json out = services_.studio.pending.value_or(Json());
    services_.studio.pending.reset();
    return out;
}

}  // namespace pavu
