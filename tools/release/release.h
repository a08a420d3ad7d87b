#pragma once
#include <string>
#include <utility>
#include <vector>

#include "update/format/crypto.h"
#include "update/format/manifest.h"

namespace pavu::release {

struct Options {
    std::string appDir;   // the new program folder
    std::string version;  // its version
    std::string keyPath;  // Ed25519 private key (PEM)
    std::string outDir;   // where packages and the manifest go
    std::string baseUrl;  // address the packages will be published under
    std::string notes, date;
    std::vector<std::pair<std::string, std::string>> earlier;  // (version, folder) to make deltas from
};

struct Result {
    std::string manifestPath, fullPackage;
    std::vector<std::string> deltaPackages;
    update::Manifest manifest;
};

// Writes the full package, one delta per earlier folder and the signed manifest.
Result makeRelease(const Options& o);

// gzip tar of a folder's contents.
void writeFullPackage(const std::string& appDir, const std::string& outPath);
// Delta package turning the `from` folder into the `to` folder.
void writeDeltaPackage(const std::string& fromDir, const std::string& fromVersion, const std::string& toDir,
                       const std::string& toVersion, const std::string& outPath);
// Size and signature of a package file, published at `url`.
update::PackageRef describePackage(const std::string& path, const update::SigningKey& key, const std::string& url);

}  // namespace pavu::release
