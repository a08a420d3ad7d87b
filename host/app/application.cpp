/*
 * Qt shell that runs the main loop and builds either the studio window and tray or the
 * browser-mode HTTP bridge. Other threads reach the main thread through post(), which is queued,
 * or runOnMain, which blocks and checks mainLoopGone_ every 100 ms. quit() is the one way out,
 * reached from the tray, the session manager, or signals through a self-pipe. run() and the
 * destructor request a stop and join the update loop.
 */
#include "application.h"

#include <QApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "discard_delay.h"
#include "platform/paths.h"
#include "service/error.h"
#include "service/http_bridge.h"
#include "service/page_bridge.h"
#include "settings/proxy_password.h"
#include "settings/settings.h"
#include "studio_page.h"
#include "studio_window.h"
#include "tray.h"

namespace pavu {

namespace {

#ifndef _WIN32
// The signal handler only writes one byte here; the notifier reads it on the main thread and calls
// quit() there.
int signalPipe[2] = {-1, -1};
void onTerminationSignal(int) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}
#endif

// Runs `fn` in a task of its own, so that a click never blocks the main loop.
void inTask(std::function<void()> fn) {
    // The thread is detached and every exception stays inside it, since one escaping a thread
    // would end the program.
    std::thread([fn = std::move(fn)] {
        try {
            fn();
        } catch (const std::exception&) {
            // Failures of tray actions are ignored.
        }
    }).detach();
}

}  // namespace

Application::Application(Services& services, AppArgs args) : sv_(services), args_(std::move(args)) {
    // Registers as the services' shell; the destructor clears this.
    sv_.shell = this;
}

Application::~Application() {
    // Set before joining so that threads waiting in runOnMain give up.
    mainLoopGone_ = true;
    stop_.request_stop();
    if (updateLoop_.joinable()) updateLoop_.join();
    // The bridge is released before the window is deleted.
    http_.reset();
    delete window_;
    sv_.shell = nullptr;
}

int Application::run() {
    auto* app = qApp;
    // Without a visible window the program keeps running in the tray.
    QGuiApplication::setQuitOnLastWindowClosed(false);
#ifdef Q_OS_MACOS
    // A click on the dock icon activates the application. Elsewhere activation only comes
    // from the program's own popups (the tray menu), which must not show the window.
    connect(qobject_cast<QGuiApplication*>(app), &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        // Only a hidden window that exists is shown.
        if (s == Qt::ApplicationActive && window_ && !window_->isVisible()) showStudio();
    });
#endif
    if (!args_.serve) {
        // The application (dock) menu; only a system with a dock shows it.
        appMenu_ = std::make_unique<QMenu>();
        appMenu_->addAction("打开工作室", this, [this] { showStudio(); });
        appMenu_->addAction("偏好设置…", this, [this] { openPreferences("ai"); });
#ifdef Q_OS_MACOS
        appMenu_->setAsDockMenu();
#endif
    }
    // Sign-out and shutdown quit through the session manager.
    connect(qobject_cast<QGuiApplication*>(app), &QGuiApplication::commitDataRequest, this, [this] { quit(); });
    // Signals are watched before exec() starts.
    watchTerminationSignals();
    // ready() runs on the first turn of the loop, so the window and tray are built with the event
    // loop running.
    QTimer::singleShot(0, this, [this] { ready(); });
    int status = app->exec();
    // After the loop ends, runOnMain callers throw instead of waiting, and the update loop is
    // stopped and joined.
    mainLoopGone_ = true;
    stop_.request_stop();
    if (updateLoop_.joinable()) updateLoop_.join();
    return status;
}

void Application::ready() {
    // The store may ask the user to unlock it first: the window must not wait for that.
    inTask([store = sv_.secrets ? sv_.secrets : &systemSecretStore()] { moveProxyPasswordToStore(*store); });
    if (args_.serve) {
        createBrowserMode();
    } else {
        // The window can ask whether the program is quitting. Its discard delay is read from the
        // settings on each call, and the environment variable can override it.
        window_ = new StudioWindow(sv_.methods, studioProfileFolder(), [this] { return quitting_; }, [] {
            return discardDelay(loadSettings().discardAfterMinutes, std::getenv("PAVU_DISCARD_AFTER_MS"));
        });
        // emitEvent may run on any thread, so it reads this atomic copy; quit() clears it.
        windowForEvents_ = window_;

        TrayActions t;
        t.capture = [this] {
            // Capturing runs in its own task so the tray menu returns at once.
            if (sv_.captureSelection) inTask(sv_.captureSelection);
        };
        t.showStudio = [this] { showStudio(); };
        t.openExportFolder = [this] {
            try {
                if (sv_.openExportFolder) sv_.openExportFolder();
            } catch (const std::exception&) {
            }
        };
        t.openPreferences = [this] { openPreferences("ai"); };
        t.updateItem = [this] {
            // Relaunches when an update is ready; otherwise opens the about tab.
            if (sv_.isUpdateReady && sv_.isUpdateReady()) relaunch();
            else openPreferences("about");
        };
        t.grantAccess = [this] {
            if (sv_.grantAccess) inTask([fn = sv_.grantAccess] { fn(CallContext()); });
        };
        t.quit = [this] { quit(); };
        tray_ = std::make_unique<Tray>(std::move(t));
    }

    Settings settings = loadSettings();
    if (sv_.syncUpdaterProxy) sv_.syncUpdaterProxy(settings.proxy);
    if (sv_.registerShortcut) {
        try {
            sv_.registerShortcut(settings.shortcut);
        } catch (const std::exception&) {
            // Kept as the shortcut error that Status reports.
        }
    }
    // The jthread takes its token from `stop_`, so quit() and the destructor both stop it.
    if (sv_.startUpdateLoop) updateLoop_ = std::jthread([fn = sv_.startUpdateLoop, stop = stop_.get_token()] { fn(stop); });
    // A login start stays in the tray with no window shown.
    if (!args_.loginStart) showStudio();
}

void Application::createBrowserMode() {
    http_ = std::make_unique<HttpBridge>(sv_.methods, QStringLiteral(":/page"), HttpBridge::newToken());
    try {
        http_->start(args_.port);
    } catch (const std::exception& e) {
        std::cerr << "serve: " << e.what() << std::endl;
        // This runs inside exec(), so exit(1) ends the loop with status 1.
        QCoreApplication::exit(1);
        return;
    }
    std::cout << "Pavu studio: " << http_->url() << std::endl;
}

void Application::post(std::function<void()> fn) {
    // Queued even on the main thread, so `fn` always runs on a later turn of the loop.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void Application::showStudio() {
    post([this] {
        if (window_) window_->showStudio();
    });
}

void Application::hideStudio() {
    post([this] {
        if (window_) window_->hideStudio();
    });
}

void Application::openPreferences(const char* tab) {
    showStudio();
    // The event is sent at once, while showing the window is queued.
    emitEvent("open-settings", tab);
}

void Application::emitEvent(const std::string& name, const Json& payload) {
    // The window's bridge is used when there is one, the HTTP bridge in browser mode, and nothing
    // once quitting has begun.
    if (StudioWindow* w = windowForEvents_.load()) w->bridge()->sendEvent(name, payload);
    else if (http_) http_->sendEvent(name, payload);
}

void Application::updateTrayShortcut(const std::string& accelerator) {
    std::string subtitle = sv_.prettyAccelerator ? sv_.prettyAccelerator(accelerator) : accelerator;
    post([this, subtitle] {
        if (tray_) tray_->setCaptureSubtitle(subtitle);
    });
}

void Application::updateTrayUpdateStatus(const std::string& phase, const std::string& version) {
    post([this, phase, version] {
        if (tray_) tray_->setUpdateStatus(phase, version);
    });
}

void Application::relaunch() {
    // A moment for the page to receive the answer of the call that asked for it.
    post([this] {
        // `relaunching_` is set before quit() so that what follows the loop can tell a relaunch
        // from a plain exit.
        QTimer::singleShot(250, this, [this] {
            relaunching_ = true;
            quit();
        });
    });
}

void Application::runOnMain(const std::function<void()>& fn) {
    // On the main thread `fn` runs directly; posting it and waiting would wait on the very loop
    // that must run it.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    if (mainLoopGone_) throw Error("the program is quitting");
    auto done = std::make_shared<std::promise<void>>();
    auto result = done->get_future();
    post([fn, done] {
        try {
            fn();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // Polling lets the wait end if the loop exits before `fn` runs.
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (mainLoopGone_) throw Error("the program is quitting");
    // Rethrows any exception from `fn` in the caller.
    result.get();
}

void Application::quit() {
    // A second call does nothing, so the several quit paths can overlap.
    if (quitting_) return;
    quitting_ = true;
    stop_.request_stop();
    // Events stop reaching the window before it closes.
    windowForEvents_ = nullptr;
    if (window_) window_->close();
    QCoreApplication::quit();
}

void Application::watchTerminationSignals() {
#ifndef _WIN32
    // If the pipe cannot be created, the signals keep their default handling.
    if (::pipe(signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char c;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
#endif
}

}  // namespace pavu
