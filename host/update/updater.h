#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "format/manifest.h"
#include "service/call_context.h"
#include "service/error.h"

namespace pavu::update {

// A release newer than the running version.
struct Release {
    std::string version, notes;
    std::string date;  // "YYYY-MM-DD", empty when the manifest has no usable date
    Manifest manifest;
};

// Bytes received and bytes expected of the package being downloaded.
using Progress = std::function<void(int64_t received, int64_t total)>;

// Updating is switched off in this build or on this machine.
class UpdaterDisabled : public Error {
public:
    UpdaterDisabled() : Error("online updates are not enabled in this build") {}
};

// What the update cycle drives.
class Updater {
public:
    virtual ~Updater() = default;
    virtual bool enabled() = 0;
    // The newer release, or nullopt when there is none. Throws UpdaterDisabled or pavu::Error.
    virtual std::optional<Release> check(const CallContext& ctx) = 0;
    // Downloads, verifies and installs; throws pavu::Error.
    virtual void install(const Release& release, const CallContext& ctx, const Progress& progress) = 0;
};

}  // namespace pavu::update
