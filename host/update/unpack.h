#pragma once
#include <filesystem>
#include <string>

namespace pavu::update {

inline constexpr uint64_t kMaxUnpacked = 8ull << 30;

// Builds new program folder contents in `app` (a folder inside the staging folder).
// Every write stays inside `app` and never goes through a link.

// Unpacks a gzip tar package.
void unpackArchive(const std::filesystem::path& packagePath, const std::filesystem::path& app,
                   uint64_t maxTotal = kMaxUnpacked);

// Builds `app` from a delta package and the installed program folder `installed`.
// `from` and `to` are the versions the delta must connect.
void applyDelta(const std::filesystem::path& deltaPath, const std::filesystem::path& installed, const std::filesystem::path& app,
                const std::string& from, const std::string& to);

}  // namespace pavu::update
