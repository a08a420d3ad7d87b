#pragma once
// What the update unpackers may leave behind: new entries only inside the app folder, and
// links there that stay inside it.
#include <set>

#include "fuzz_support.h"

namespace pavu::fuzz {

inline std::set<std::filesystem::path> entriesBelow(const std::filesystem::path& root) {
    std::set<std::filesystem::path> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        out.insert(it->path());
    return out;
}

inline void expectOnlyInside(const std::filesystem::path& root, const std::set<std::filesystem::path>& before,
                             const std::filesystem::path& app) {
    for (const auto& p : entriesBelow(root)) {
        if (before.count(p)) continue;
        if (!isWithin(p, app)) std::fprintf(stderr, "written outside the app folder: %s\n", p.c_str());
        FUZZ_EXPECT(isWithin(p, app));
        if (!std::filesystem::is_symlink(p)) continue;
        std::error_code ec;
        auto target = std::filesystem::weakly_canonical(p, ec);
        if (ec) continue;  // a loop of links leads nowhere
        auto appReal = std::filesystem::canonical(app);
        if (!isWithin(target, appReal)) std::fprintf(stderr, "link leads outside: %s\n", p.c_str());
        FUZZ_EXPECT(isWithin(target, appReal));
    }
}

}  // namespace pavu::fuzz
