/*
 * Builds cmd.exe command lines for batch-script tools and finds the Node script an npm shim runs.
 * quoteCmdArgument quotes a single argument, cmdScriptArguments puts the quoted script and every
 * quoted argument inside one outer pair of quotes, and npmShimScript matches the shim's final
 * command with a pattern. Each returns nullopt instead of a partial result.
 */
#include "agent_quote.h"

#include <regex>

namespace pavu {

std::optional<std::string> quoteCmdArgument(const std::string& arg) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\r' || c == '\n') return std::nullopt;
        if (c == '\\') {
            // Backslashes are copied as they come and counted; the count only matters if a quote
            // comes next.
            ++backslashes;
            out += c;
            continue;
        }
        if (c == '"') {
            // The runtime reads 2n backslashes before a quote as n.
            out.append(backslashes, '\\');
            out += "\"\"";
        } else if (c == '%') {
            out += "%%cd:~,%";
        } else {
            out += c;
        }
        backslashes = 0;
    }
    // Trailing backslashes are doubled as well, because the closing quote follows them directly.
    out.append(backslashes, '\\');
    out += '"';
    return out;
}

std::optional<std::string> cmdScriptArguments(const std::string& script, const std::vector<std::string>& args) {
    auto quotedScript = quoteCmdArgument(script);
    if (!quotedScript) return std::nullopt;
    std::string line = "/d /v:off /s /c \"" + *quotedScript;
    for (const auto& a : args) {
        auto q = quoteCmdArgument(a);
        if (!q) return std::nullopt;
        line += ' ' + *q;
    }
    line += '"';
    return line;
}

std::optional<std::string> npmShimScript(const std::string& shimText) {
    // npm's shims end by running "%dp0%\<path to the tool's script>" %*
    static const std::regex tail(R"re("%~?dp0%?\\([^"%\r\n]+\.(?:js|cjs|mjs))"\s+%\*)re", std::regex::icase);
    std::smatch m;
    if (!std::regex_search(shimText, m, tail)) return std::nullopt;
    std::string rel = m[1].str();
    // Any ".." anywhere in the path rejects it, even when it sits inside a name.
    if (rel.find("..") != std::string::npos) return std::nullopt;
    return rel;
}

}  // namespace pavu
