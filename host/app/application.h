#pragma once
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <stop_token>
#include <thread>

#include "app_args.h"
#include "service/services.h"
#include "service/shell.h"

class QMenu;

namespace pavu {

class HttpBridge;
class StudioWindow;
class Tray;

// The desktop shell of the program: start sequence, studio window, tray, page events,
// quitting and relaunching. In browser mode there is no window and no tray; page events
// go to the HTTP event streams.
class Application : public QObject, public Shell {
    Q_OBJECT
public:
    Application(Services& services, AppArgs args);
    ~Application() override;

    // Runs the main loop until the program quits; the exit status.
    int run();

    // Shell
    void showStudio() override;
    void hideStudio() override;
    void emitEvent(const std::string& name, const Json& payload) override;
    void updateTrayShortcut(const std::string& accelerator) override;
    void updateTrayUpdateStatus(const std::string& phase, const std::string& version) override;
    void relaunch() override;
    void runOnMain(const std::function<void()>& fn) override;

    // Begins quitting: the quitting flag, the stop signal, then the windows close.
    void quit();
    bool relaunchRequested() const { return relaunching_; }

private:
    void ready();
    void createBrowserMode();
    void post(std::function<void()> fn);
    void openPreferences(const char* tab);
    void watchTerminationSignals();

    Services& sv_;
    AppArgs args_;
    bool quitting_ = false;
    bool relaunching_ = false;
    std::atomic<bool> mainLoopGone_{false};
    std::stop_source stop_;
    std::jthread updateLoop_;
    StudioWindow* window_ = nullptr;
    std::atomic<StudioWindow*> windowForEvents_{nullptr};
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<QMenu> appMenu_;
    std::unique_ptr<HttpBridge> http_;
};

}  // namespace pavu
