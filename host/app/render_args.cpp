/*
 * Turns the words after "render" into RenderArgs and holds the usage text. Options that take a
 * value go through one map of pointers into the result, so "--opt value" and "--opt=value" share
 * one path. --out and --scale are first collected as text and checked after the loop. An error
 * does not stop the parse: the first one is kept and later ones are dropped.
 */
#include "render_args.h"

#include <charconv>
#include <map>

namespace pavu {

const char* const kRenderUsage = R"(Usage: pavu render [FILE|-] [options]

Renders a deck text (UTF-8) into image files with the studio's page engine, without
opening the studio. FILE "-" (or no FILE with piped input) reads standard input.
Cards are split as in the studio: "===" lines separate cards; with --carousel a long
text is paged automatically. A deck of several cards is written into a new numbered
folder; one card becomes one file; with --format pdf the deck becomes one PDF file,
one page per card. Existing files are never replaced.

Options:
  --out DIR         where to write (default: the export folder of the settings,
                    else the Downloads folder)
  --theme ID        theme id (an unknown id lists the valid ones)
  --ratio ID        3:4, 4:5, 1:1, 16:9 or auto
  --font ID         font id from the catalogue or the studio's imported fonts
  --scale 1|2|3     pixel scale of the export size
  --format FMT      png, jpeg, webp, or pdf (the whole deck as one PDF file)
  --recipe CODE     a TESSARO:v1: recipe code; options above override it
  --carousel        page a long text automatically
  --json            print one JSON document instead of one line per file
  -h, --help        show this help

Without options the look is the studio's last style (its stored preferences), else
the defaults. The studio may keep running meanwhile.

Exit status: 0 written, 1 rendering or writing failed, 2 bad arguments.
)";

RenderArgs parseRenderArgs(const std::vector<std::string>& args) {
    RenderArgs out;
    // Each option name points at the optional it fills; --out and --scale point at locals that are
    // checked after the loop.
    std::map<std::string, std::optional<std::string>*> text = {
        {"--theme", &out.theme}, {"--ratio", &out.ratio}, {"--font", &out.font},
        {"--recipe", &out.recipe}, {"--format", &out.format}};
    std::optional<std::string> outDir, scale;
    text["--out"] = &outDir;
    text["--scale"] = &scale;
    bool haveFile = false;
    // Keeps only the first message: for "--bogus --scale x" the unknown option is reported.
    auto fail = [&](std::string message) {
        if (out.error.empty()) out.error = std::move(message);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string name = a, value;
        bool inlineValue = false;
        // Only words starting with "--" are split at their first '=': "--theme=a=b" gives --theme
        // the value "a=b". Flags are matched on the whole word, so "--carousel=yes" ends up as an
        // unknown option.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            name = a.substr(0, a.find('='));
            value = a.substr(a.find('=') + 1);
            inlineValue = true;
        }
        if (a == "-h" || a == "--help") {
            out.help = true;
        } else if (a == "--carousel") {
            out.carousel = true;
        } else if (a == "--json") {
            out.json = true;
        } else if (auto it = text.find(name); it != text.end()) {
            // Without "=", the next word is taken even when it starts with "-": "--theme --json"
            // sets the theme to "--json". As the last word, the option is an error.
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    fail(name + " needs a value");
                    continue;
                }
                value = args[++i];
            }
            if (it->second->has_value()) fail(name + " is given more than once");
            *it->second = value;
        } else if (a != "-" && a.rfind('-', 0) == 0) {
            fail("unknown option " + a);
        } else if (haveFile) {
            fail("only one FILE can be rendered, not also \"" + a + "\"");
        } else {
            out.file = a;
            haveFile = true;
        }
    }
    if (outDir) {
        // "--out=" leaves an empty folder, which is refused here.
        if (outDir->empty()) fail("--out needs a folder");
        out.out = *outDir;
    }
    if (scale) {
        int n = 0;
        // The number must use up the whole text: "2x", " 2" and "+2" are refused, and so is a
        // value too large for int. Its range is not checked here, so "7" passes.
        auto [end, ec] = std::from_chars(scale->data(), scale->data() + scale->size(), n);
        if (ec == std::errc() && end == scale->data() + scale->size()) out.scale = n;
        else fail("--scale needs a whole number, not \"" + *scale + "\"");
    }
    return out;
}

}  // namespace pavu
