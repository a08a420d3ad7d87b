#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "service/json.h"
#include "stream.h"

namespace pavu::update {

// First line of every delta package (13 bytes).
inline constexpr std::string_view kDeltaHeader = "pavu-delta 1\n";
inline constexpr uint64_t kMaxDeltaIndex = 16ull << 20;

// One path of the new program folder.
struct DeltaEntry {
    std::string path;
    bool dir = false;
    std::string link;
    uint32_t mode = 0;
    uint64_t size = 0;
    std::string sha256;
    std::string from;
    uint64_t data = 0;
};

struct DeltaIndex {
    std::string from, version;
    std::vector<DeltaEntry> entries;
};

Json indexToJson(const DeltaIndex& index);

struct DeltaPackage {
    DeltaIndex index;
    uint64_t dataOffset = 0;  // where the first entry's data starts
};

// Reads the header and index of a delta package and checks every entry and that the
// entries' data fill the rest of the file exactly. Throws pavu::Error ("not a delta
// update", "the delta update is damaged: ...", "delta update link ... points outside the app").
DeltaPackage openDelta(const std::filesystem::path& path);

// Builds one file from an installed file and a binary difference (`length` bytes of
// `deltaPath` at `offset`), writing exactly `size` bytes to `out`.
void applyPatch(const std::filesystem::path& oldPath, const std::filesystem::path& deltaPath, uint64_t offset, uint64_t length,
                uint64_t size, Sink& out);

// Binary difference turning `oldData` into `newData` (suffix-sorting encoder).
std::string makePatch(std::string_view oldData, std::string_view newData);

}  // namespace pavu::update
