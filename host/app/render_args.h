#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pavu {

// `pavu render [FILE|-] [options]`: what the command line asks for. Values that only the
// page can judge (theme, ratio and font ids, the recipe code) pass through unchecked.
struct RenderArgs {
    bool help = false;
    std::string file;  // "-" for standard input
    std::string out;   // empty: the settings' export folder
    std::optional<std::string> theme, ratio, font, recipe, format;
    std::optional<int> scale;
    bool carousel = false;
    bool json = false;
    std::string error;  // a bad command line: printed with the usage, exit status 2
};

// `args` after "render".
RenderArgs parseRenderArgs(const std::vector<std::string>& args);

extern const char* const kRenderUsage;

}  // namespace pavu
