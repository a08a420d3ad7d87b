// settings.json as found on disk: loading never fails, and what was loaded survives a save
// and a second load unchanged.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "fuzz_support.h"
#include "settings/settings.h"

using namespace pavu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TempDir home;
    static const bool once = [] {
        ::setenv("PAVU_HOME", home.path().c_str(), 1);
        std::cerr.rdbuf(nullptr);  // the note about each kept damaged file
        return true;
    }();
    (void)once;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(home.path(), ec)) std::filesystem::remove_all(entry, ec);

    const std::string path = settingsPath();
    FUZZ_EXPECT(fuzz::isWithin(path, home.path()));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    Settings loaded = loadSettings();
    Json first = settingsToJson(loaded);
    FUZZ_EXPECT(first == settingsToJson(normalizeSettings(loaded)));
    saveSettings(loaded);
    FUZZ_EXPECT(settingsToJson(loadSettings()) == first);
    return 0;
}
