// A delta package (input: the whole file) applied to a small installed folder inside a
// temporary folder; the installed files must come through untouched.
#include <fstream>
#include <map>

#include "service/error.h"
#include "unpack_check.h"
#include "update/format/delta.h"
#include "update/unpack.h"

using namespace pavu;
using namespace pavu::update;

namespace {

// Every input starts from this installed folder, and its files are compared byte for byte after
// each run.
const std::map<std::string, std::string> kInstalled = {
    {"a.txt", "hello world\nsecond line\n"}, {"bin/tool", "tool v0\n"}, {"keep.txt", "kept\n"}};

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input gets its own folder, so nothing from one run reaches the next.
    fuzz::TempDir dir;
    const auto installed = dir.path() / "installed";
    const auto stage = dir.path() / "stage";
    const auto package = dir.path() / "package.delta";
    for (const auto& [rel, text] : kInstalled) {
        std::filesystem::create_directories((installed / rel).parent_path());
        std::ofstream(installed / rel, std::ios::binary) << text;
    }
    std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::filesystem::create_directory(stage);
    // The snapshot is taken after setup and before the delta runs, so only entries the delta step
    // creates count as new.
    auto before = fuzz::entriesBelow(dir.path());
    try {
        DeltaPackage pkg = openDelta(package);
        indexToJson(pkg.index).dump(-1, ' ', false, Json::error_handler_t::replace);
        // The index's own from and version are passed back in.
        applyDelta(package, installed, stage / "app", pkg.index.from, pkg.index.version);
    } catch (const std::exception&) {
    }
    fuzz::expectOnlyInside(dir.path(), before, stage / "app");
    // Whether applying succeeded, threw or stopped halfway, every installed file must keep its
    // text.
    for (const auto& [rel, text] : kInstalled) FUZZ_EXPECT(readAll(installed / rel) == text);
    return 0;
}
