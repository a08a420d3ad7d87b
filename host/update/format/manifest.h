#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "service/json.h"

namespace pavu::update {

// Name of the feed's asset for this platform.
inline constexpr const char* kManifestName = "update-windows-amd64.json";
inline constexpr uint64_t kMaxManifest = 1ull << 20;
inline constexpr int64_t kMaxPackage = 1ll << 30;

struct PackageRef {
    std::string version;  // for deltas: the version the delta starts from
    std::string url;
    int64_t size = 0;
    std::string signature;
};

struct Manifest {
    std::string version, notes, date, url;
    int64_t size = 0;
    std::string signature;
    std::vector<PackageRef> deltas, previous;

    bool complete() const { return !version.empty() && !url.empty() && !signature.empty(); }
};

// Throws pavu::Error on text that is not a manifest object or has mistyped keys.
Manifest parseManifest(const std::string& text);
Json manifestToJson(const Manifest& m);

// "YYYY-MM-DD" of an RFC 3339 time in its own offset; empty when unparsable.
std::string releaseDay(const std::string& rfc3339);

}  // namespace pavu::update
