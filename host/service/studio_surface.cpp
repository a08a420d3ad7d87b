#include "studio_surface.h"

#include "build_links.h"
#include "error.h"
#include "platform/paths.h"
#include "settings/proxy_password.h"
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

SecretStore& secretsOf(const Services& sv) { return sv.secrets ? *sv.secrets : systemSecretStore(); }

// The record as the page sees it: a stored proxy password masked.
Json forPage(const Services& sv, Settings s) {
    s.proxy = maskedProxy(s.proxy, secretsOf(sv));
    return settingsToJson(s);
}

Json saveFromPage(Services& sv, const Json& record) {
    if (!record.is_object()) throw Error("argument 1 must be a settings object");
    Settings n = normalizeSettings(settingsFromJson(record, Settings{}));
    std::lock_guard lock(proxyPasswordMutex());
    Settings o = loadSettings();
    ProxyPasswordChange proxy = proxyPasswordChange(n.proxy);
    n.proxy = proxy.setting;
    // The password goes into the store first: when it cannot, nothing changes.
    if (proxy.action == ProxyPasswordChange::Action::Store) storeProxyPassword(proxy.password, secretsOf(sv));
    if (n.shortcut != o.shortcut && sv.registerShortcut) sv.registerShortcut(n.shortcut);
    saveSettings(n);
    // Only a proxy with a user can have had a password.
    if (proxy.action == ProxyPasswordChange::Action::Forget && (proxy.hasUser || proxyPasswordChange(o.proxy).hasUser))
        forgetProxyPassword(secretsOf(sv));
    if (sv.syncUpdaterProxy) sv.syncUpdaterProxy(n.proxy);
    if (enablesBackgroundWork(n, o)) sv.updateWake.send();
    return forPage(sv, n);
}

// Only web addresses are offered; anything else in the build settings is left out.
std::string webAddress(const std::string& text) {
    std::string url = trimAscii(text);
    bool web = url.starts_with("https://") || url.starts_with("http://");
    return web && url.find_first_of(" \t\r\n") == std::string::npos ? url : std::string();
}

}  // namespace

Json aboutLinks(const std::string& downloadPage, const std::string& makerLinks) {
    Json out = Json::object();
    if (std::string url = webAddress(downloadPage); !url.empty()) out["downloadPage"] = url;
    Json links = Json::array();
    size_t start = 0;
    while (start <= makerLinks.size()) {
        size_t end = makerLinks.find(';', start);
        if (end == std::string::npos) end = makerLinks.size();
        std::string entry = makerLinks.substr(start, end - start);
        start = end + 1;
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        std::string label = trimAscii(entry.substr(0, eq));
        std::string url = webAddress(entry.substr(eq + 1));
        if (!label.empty() && !url.empty()) links.push_back({{"label", label}, {"url", url}});
    }
    if (!links.empty()) out["makerLinks"] = links;
    return out;
}

Json appInfo(const Services& sv) {
    std::string version = trimAscii(sv.appVersion);
    Json j = Json::object();
    j["version"] = version.empty() ? kFallbackVersion : version;
    j["openAtLogin"] = sv.openAtLogin ? sv.openAtLogin() : false;
    j["updaterEnabled"] = sv.updaterEnabled ? sv.updaterEnabled() : false;
    j["platform"] = hostPlatform();
    j["defaultExportDir"] = downloadsDir();
    j.update(aboutLinks(sv.downloadPage, sv.makerLinks));
    return j;
}

void installStudio(Services& sv) {
    sv.downloadPage = kBuildDownloadPage;
    sv.makerLinks = kBuildMakerLinks;
    sv.methods.add("AppInfo", [&sv](CallContext&, const Json&) { return appInfo(sv); });
    sv.methods.add("HideWindow", [&sv](CallContext&, const Json&) {
        if (sv.shell) sv.shell->hideStudio();
        return Json();
    });
    sv.methods.add("RelaunchApp", [&sv](CallContext&, const Json&) {
        if (sv.shell) sv.shell->relaunch();
        return Json();
    });
    sv.methods.add("GetSettings", [&sv](CallContext&, const Json&) {
        moveProxyPasswordToStore(secretsOf(sv));
        return forPage(sv, loadSettings());
    });
    sv.methods.add("SaveSettings", [&sv](CallContext&, const Json& args) { return saveFromPage(sv, argAt(args, 0)); });
}

}  // namespace pavu
