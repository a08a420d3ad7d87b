#pragma once
#include <map>
#include <optional>
#include <string>

#include "service/json.h"

namespace pavu {

// The host's persistent preferences, one JSON file `settings.json` in the per-user folder.
// Host operations read it whenever they need a value; there is no cached copy.
struct Settings {
    std::string shortcut;
    std::string dockMode;
    std::string activeProvider;
    std::string activeModel;
    bool modelChosen = false;
    std::string autoPicked;
    std::map<std::string, Json> providers;  // provider id -> AIProviderConfig record
    std::string proxy;
    std::optional<bool> autoCheckUpdate;
    std::optional<bool> autoDownloadUpdate;
    std::string skippedVersion;
    std::string lastSeenVersion;
    std::string exportDir;
    bool autoSaveToDefault = false;
    bool autoRevealExport = false;
    // Minutes the studio stays hidden before its page is discarded; 0: never.
    int discardAfterMinutes = kDefaultDiscardMinutes;

    static constexpr int kDefaultDiscardMinutes = 5;
    static constexpr int kMaxDiscardMinutes = 24 * 60;
};

Settings defaultSettings();
// Also bounds each provider's `models` list (500 names).
Settings normalizeSettings(Settings s);
std::string normalizeDockMode(const std::string& mode);
// 0 (never) to a day; anything else reads as the default.
int normalizeDiscardMinutes(double minutes);

// JSON form for the file and the page: key order fixed, empty values left out.
Json settingsToJson(const Settings& s);
// Reads over `base`: keys present replace, keys absent keep `base`; keys match in any case;
// values of the wrong type keep `base`.
Settings settingsFromJson(const Json& j, Settings base);

// Empty when there is no per-user folder; `why` (if given) tells when it cannot be created.
std::string settingsPath(std::string* why = nullptr);
// Always a normalised record; never fails. Every value that can be read is used.
Settings loadSettings();
// Normalises and writes atomically; a damaged file is first kept beside it as
// settings.json.bak (-2, -3, ...). Throws pavu::Error on failure, and when the file would
// be larger than loading reads (1 MiB).
void saveSettings(const Settings& s);
// Puts `proxy` in place of the stored proxy and leaves every other key and value of the
// file as it is, written atomically. False, with the file untouched, when the file is not
// whole JSON or its proxy is no longer `expected`. Throws pavu::Error when it cannot write.
bool replaceStoredProxy(const std::string& expected, const std::string& proxy);

}  // namespace pavu
