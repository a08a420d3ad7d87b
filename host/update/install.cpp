/*
 * Connects the updater to the service. A FeedConfig is built from compile-time feed settings and
 * the running executable's location, then one FeedUpdater and one UpdateCycle are created as
 * function statics. The four update methods and the update hooks are registered against that
 * cycle. The registered lambdas capture nothing and reach the statics directly, which is possible
 * because statics have static storage duration.
 */
#include "install.h"

#include <QCoreApplication>
#include <QString>

#include "cycle.h"
#include "feed_updater.h"
#include "platform/proxy.h"
#include "service/utf8_path.h"
#include "swap.h"

#ifdef _WIN32
#include "platform/installed_programs.h"
#endif

#ifndef PAVU_UPDATE_FEED
// Left empty by default; an empty feed or key keeps removeLeftovers from running below.
#define PAVU_UPDATE_FEED ""
#endif
#ifndef PAVU_UPDATE_PUBLIC_KEY
#define PAVU_UPDATE_PUBLIC_KEY ""
#endif
#ifndef PAVU_RELEASE_BUILD
#define PAVU_RELEASE_BUILD 0
#endif

namespace fs = std::filesystem;

namespace pavu {

namespace {

using namespace update;

const char* kFallbackVersion = "0.5.1";

std::string currentVersion(const Services& services) {
    std::string v = QString::fromStdString(services.appVersion).trimmed().toStdString();
    // An app version that is blank after trimming falls back to the built-in string.
    return v.empty() ? kFallbackVersion : v;
}


}  // namespace

void installUpdates(Services& services) {
    FeedConfig config;
    config.feedUrl = PAVU_UPDATE_FEED;
    config.publicKey = PAVU_UPDATE_PUBLIC_KEY;
    config.currentVersion = currentVersion(services);
    config.executable = utf8Path(QCoreApplication::applicationFilePath().toStdString());
    config.programDir = utf8Path(QCoreApplication::applicationDirPath().toStdString());
    config.releaseBuild = PAVU_RELEASE_BUILD;
#ifdef _WIN32
    // On Windows the installed version is recorded for the program folder after each install; the
    // folder is captured by copy.
    config.afterInstall = [dir = config.programDir](const std::string& v) { recordInstalledVersion(pathUTF8(dir), v); };
#endif
    if (!config.feedUrl.empty() && !config.publicKey.empty()) removeLeftovers(config.programDir, currentProcessId());

    // Both live until the process ends.
    static FeedUpdater updater(config);
    CycleDeps deps;
    deps.updater = &updater;
    // The shell is read at each call rather than copied now. Because `services` is captured by
    // reference, it must stay alive as long as the cycle.
    deps.shell = [&services] { return services.shell; };
    deps.wake = &services.updateWake;
    deps.loadSettings = loadSettings;
    deps.saveSettings = saveSettings;
    deps.applyProxy = [&services](const std::string& proxy) {
        // A service-provided proxy hook takes precedence; otherwise the updater's own proxy
        // setting is changed.
        if (services.syncUpdaterProxy) services.syncUpdaterProxy(proxy);
        else setUpdaterProxy(proxy);
    };
    deps.currentVersion = config.currentVersion;
    static UpdateCycle cycle(deps);

    services.methods.add("CheckUpdate", [](CallContext& ctx, const Json&) { return cycle.checkUpdate(ctx); });
    services.methods.add("InstallUpdate", [](CallContext& ctx, const Json&) {
        cycle.installUpdate(ctx);
        return Json();
    });
    services.methods.add("SkipUpdateVersion", [](CallContext&, const Json& args) {
        cycle.skipVersion(argString(args, 0));
        return Json();
    });
    services.methods.add("GetUpdateStatus", [](CallContext&, const Json&) { return cycle.status(); });
    services.startUpdateLoop = [](const std::stop_token& stop) { cycle.runLoop(stop); };
    services.updaterEnabled = [] { return updater.enabled(); };
    services.isUpdateReady = [] { return cycle.updateReady(); };
}

}  // namespace pavu
