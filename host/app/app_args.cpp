/*
 * Turns the command line, without the program name, into AppArgs. The login marker and --serve
 * become flags; --port takes its value from the next argument or after "="; anything else is
 * passed on in `rest`.
 */
#include "app_args.h"

#include <charconv>

namespace pavu {

namespace {
std::optional<int> parsePort(const std::string& text) {
    int port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be the number, so "80x" and "" fail; from_chars also rejects a leading
    // '+' or space.
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return std::nullopt;
    return port;
}
}  // namespace

AppArgs parseAppArgs(const std::vector<std::string>& args) {
    AppArgs out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == kLoginStartMarker) {
            out.loginStart = true;
        } else if (a == "--serve") {
            out.serve = true;
        } else if (a == "--port" || a.rfind("--port=", 0) == 0) {
            std::string value;
            if (a == "--port") {
                if (i + 1 >= args.size()) {
                    out.error = "--port needs a number";
                    // A trailing "--port" records the error, and the loop then ends because no
                    // arguments are left.
                    continue;
                }
                value = args[++i];
            } else {
                value = a.substr(7);
            }
            if (auto p = parsePort(value)) out.port = *p;
            else out.error = "--port needs a number from 0 to 65535, not \"" + value + "\"";
        } else {
            out.rest.push_back(a);
        }
    }
    // A port without --serve is an error. "--port 0" alone passes, since 0 is also the value for
    // no port.
    if (out.error.empty() && out.port != 0 && !out.serve) out.error = "--port is only for --serve";
    return out;
}

}  // namespace pavu
