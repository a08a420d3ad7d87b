/*
 * Wires the capture service into `services`: it picks how selections are captured, registers the
 * remote methods and fills the hooks other parts of the host call. On non-Windows builds a
 * non-empty DISPLAY selects the X11 capture, whose restored clipboard contents are handed back
 * through `restoreOnGuiClipboard`; otherwise a `NoCaptureSystem` is made. One shared
 * `CaptureService` is captured by every registered lambda, so it lives as long as those lambdas.
 */
#include "install.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdlib>

#include "accelerator.h"
#include "capture_service.h"
#include "grab/none.h"
#include "settings/settings.h"
#ifndef _WIN32
#include "grab/x11.h"
#endif

namespace pavu {

namespace {

#ifndef _WIN32
// The clipboard must keep its restored contents after the capture's connection closes, so
// the GUI's clipboard owns them.
void restoreOnGuiClipboard(Services& services, const ClipboardFormats& formats) {
    Shell* shell = services.shell;
    // Without a shell, or when the running application is not a QGuiApplication, there is no
    // clipboard to set and the formats are dropped.
    if (!shell || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    shell->runOnMain([&] {
        auto* data = new QMimeData;
        for (const auto& [mime, bytes] : formats) {
            // Plain text goes through setText so Qt stores it as text; every other MIME type is
            // kept as raw bytes under its own name.
            if (mime == "text/plain") data->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
            else data->setData(QString::fromStdString(mime), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
        // The clipboard takes ownership of `data`, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    });
}
#endif

std::function<std::unique_ptr<CaptureSystem>()> systemCapture(Services& services) {
#ifndef _WIN32
    const char* display = std::getenv("DISPLAY");
    // A set but empty DISPLAY counts as no display.
    if (display && *display)
        return [&services] {
            return makeX11Capture([&services](const ClipboardFormats& f) { restoreOnGuiClipboard(services, f); });
        };
#endif
    (void)services;
    return [] { return std::make_unique<NoCaptureSystem>(); };
}

}  // namespace

void installCapture(Services& services) {
    CaptureDeps deps;
    deps.makeSystem = systemCapture(services);
    deps.hotkeys = systemHotkeys();
    deps.permission = systemPermission();
    // Settings are reloaded from storage before the shortcut changes, so the other fields are
    // written back as they are stored.
    deps.saveShortcut = [](const std::string& accelerator) {
        Settings s = loadSettings();
        s.shortcut = accelerator;
        saveSettings(s);
    };
    auto svc = std::make_shared<CaptureService>(services, std::move(deps));

    services.methods.add("SetShortcut", [svc](CallContext&, const Json& args) { return svc->setShortcut(argString(args, 0)); });
    services.methods.add("PauseShortcut", [svc](CallContext&, const Json& args) {
        svc->pauseShortcut(argBool(args, 0));
        // PauseShortcut has no result, so callers get a null Json.
        return Json();
    });
    services.methods.add("Status", [svc](CallContext&, const Json&) { return svc->status(); });
    services.methods.add("GrantAccess", [svc](CallContext& ctx, const Json&) { return Json(svc->grantAccess(ctx)); });
    services.methods.add("Take", [svc](CallContext&, const Json&) { return svc->take(); });

    services.registerShortcut = [svc](const std::string& accelerator) { svc->registerShortcut(accelerator); };
    services.captureSelection = [svc] { svc->captureSelection(); };
    // This hook swallows std::exception, so its callers never see a failure; the GrantAccess
    // method passes errors on to the caller.
    services.grantAccess = [svc](const CallContext& ctx) {
        try {
            svc->grantAccess(ctx);
        } catch (const std::exception&) {
        }
    };
    services.prettyAccelerator = prettyAccelerator;
}

}  // namespace pavu
