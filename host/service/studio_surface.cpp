#include "studio_surface.h"

#include "error.h"
#include "platform/paths.h"
#include "settings/settings.h"
#include "trim.h"

namespace pavu {

namespace {

const char* kFallbackVersion = "0.5.1";

const char* hostPlatform() {
#ifdef _WIN32
    return "windows";
#elif defined(__APPLE__)
    return "darwin";
#else
    return "linux";
#endif
}

// The user has just enabled background work: a check, or downloads on top of checks.
bool enablesBackgroundWork(const Settings& n, const Settings& o) {
    if (!n.autoCheckUpdate.value_or(true)) return false;
    if (!o.autoCheckUpdate.value_or(true)) return true;
    return n.autoDownloadUpdate.value_or(true) && !o.autoDownloadUpdate.value_or(true);
}

Json saveFromPage(Services& sv, const Json& record) {
    if (!record.is_object()) throw Error("argument 1 must be a settings object");
    Settings n = normalizeSettings(settingsFromJson(record, Settings{}));
    Settings o = loadSettings();
    if (n.shortcut != o.shortcut && sv.registerShortcut) sv.registerShortcut(n.shortcut);
    saveSettings(n);
    if (sv.syncUpdaterProxy) sv.syncUpdaterProxy(n.proxy);
    if (enablesBackgroundWork(n, o)) sv.updateWake.send();
    return settingsToJson(n);
}

}  // namespace

Json appInfo(const Services& sv) {
    std::string version = trimAscii(sv.appVersion);
    Json j = Json::object();
    j["version"] = version.empty() ? kFallbackVersion : version;
    j["openAtLogin"] = sv.openAtLogin ? sv.openAtLogin() : false;
    j["updaterEnabled"] = sv.updaterEnabled ? sv.updaterEnabled() : false;
    j["platform"] = hostPlatform();
    j["defaultExportDir"] = downloadsDir();
    return j;
}

void installStudio(Services& sv) {
    sv.methods.add("AppInfo", [&sv](CallContext&, const Json&) { return appInfo(sv); });
    sv.methods.add("HideWindow", [&sv](CallContext&, const Json&) {
        if (sv.shell) sv.shell->hideStudio();
        return Json();
    });
    sv.methods.add("RelaunchApp", [&sv](CallContext&, const Json&) {
        if (sv.shell) sv.shell->relaunch();
        return Json();
    });
    sv.methods.add("GetSettings", [](CallContext&, const Json&) { return settingsToJson(loadSettings()); });
    sv.methods.add("SaveSettings", [&sv](CallContext&, const Json& args) { return saveFromPage(sv, argAt(args, 0)); });
}

}  // namespace pavu
