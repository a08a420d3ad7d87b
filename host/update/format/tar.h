#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "stream.h"

namespace pavu::update {

struct TarEntry {
    std::string name;  // as stored (not cleaned)
    char type = '0';   // '0' file, '5' directory, '2' symbolic link, anything else as read
    uint32_t mode = 0;
    uint64_t size = 0;
    std::string linkTarget;
};

// Reads ustar archives, with PAX and GNU long names.
class TarReader {
public:
    explicit TarReader(Source& in) : in_(in) {}
    // Moves to the next entry (skipping what is left of the current body); false at the end.
    bool next(TarEntry& e);
    // Reads from the current entry's body; 0 at its end.
    size_t readBody(char* buf, size_t n);

private:
    void skipBody();
    std::string readWhole(uint64_t size);
    Source& in_;
    uint64_t bodyLeft_ = 0;
    uint64_t padding_ = 0;
};

// Writes a ustar archive; long names go into PAX records.
class TarWriter {
public:
    explicit TarWriter(Sink& out) : out_(out) {}
    void addDir(const std::string& name, uint32_t mode);
    void addFile(const std::string& name, uint32_t mode, const std::filesystem::path& diskPath);
    void addLink(const std::string& name, const std::string& target);
    void finish();

private:
    void header(const std::string& name, char type, uint32_t mode, uint64_t size, const std::string& link);
    Sink& out_;
};

}  // namespace pavu::update
