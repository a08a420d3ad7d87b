// A full update package (input: the tar inside the gzip) unpacked into a temporary folder.
#include "service/error.h"
#include "unpack_check.h"
#include "update/format/stream.h"
#include "update/unpack.h"

using namespace pavu;
using namespace pavu::update;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TempDir dir;
    const auto package = dir.path() / "package.tar.gz";
    const auto stage = dir.path() / "stage";
    {
        FileSink file(package);
        Deflater gz(file, Wrapping::Gzip, 1);
        gz.write(reinterpret_cast<const char*>(data), size);
        gz.finish();
        file.close();
    }
    std::filesystem::create_directory(stage);
    auto before = fuzz::entriesBelow(dir.path());
    try {
        // Any exception counts as a refused archive. Only the entries left behind are checked
        // afterwards.
        unpackArchive(package, stage / "app", 1u << 20);
    } catch (const std::exception&) {
    }
    fuzz::expectOnlyInside(dir.path(), before, stage / "app");
    return 0;
}
