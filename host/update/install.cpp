#include "install.h"

#include <QCoreApplication>
#include <QString>

#include "cycle.h"
#include "feed_updater.h"
#include "platform/proxy.h"
#include "swap.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef PAVU_UPDATE_FEED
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
    return v.empty() ? kFallbackVersion : v;
}

#ifdef _WIN32
// Shows the new version in the user's list of installed programs when that entry is ours.
void recordInstalledVersion(const fs::path& programDir, const std::string& version) {
    HKEY key;
    const wchar_t* path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ai.verasi.pavu";
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    wchar_t buf[2048] = {};
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    LONG rc = RegQueryValueExW(key, L"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    std::error_code ec;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && fs::equivalent(fs::path(buf), programDir, ec)) {
        std::wstring v = QString::fromStdString(version).toStdWString();
        rc = RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                            static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS) throw Error("cannot set the displayed version: error " + std::to_string(rc));
        return;
    }
    RegCloseKey(key);
}
#endif

}  // namespace

void installUpdates(Services& services) {
    FeedConfig config;
    config.feedUrl = PAVU_UPDATE_FEED;
    config.publicKey = PAVU_UPDATE_PUBLIC_KEY;
    config.currentVersion = currentVersion(services);
    config.executable = QCoreApplication::applicationFilePath().toStdString();
    config.programDir = QCoreApplication::applicationDirPath().toStdString();
    config.releaseBuild = PAVU_RELEASE_BUILD;
#ifdef _WIN32
    config.afterInstall = [dir = config.programDir](const std::string& v) { recordInstalledVersion(dir, v); };
#endif
    if (!config.feedUrl.empty() && !config.publicKey.empty()) removeLeftovers(config.programDir, currentProcessId());

    // Both live until the process ends.
    static FeedUpdater updater(config);
    CycleDeps deps;
    deps.updater = &updater;
    deps.shell = [&services] { return services.shell; };
    deps.wake = &services.updateWake;
    deps.loadSettings = loadSettings;
    deps.saveSettings = saveSettings;
    deps.applyProxy = [&services](const std::string& proxy) {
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
    services.startUpdateLoop = [](std::stop_token stop) { cycle.runLoop(std::move(stop)); };
    services.updaterEnabled = [] { return updater.enabled(); };
    services.isUpdateReady = [] { return cycle.updateReady(); };
}

}  // namespace pavu
