#pragma once
// White space cut off both ends of a text; header-only so that the Windows platform build
// can use it without the service library. Only ASCII white space goes: the bytes of other
// characters (U+00A0, U+3000) are text and stay.
#include <string>
#include <string_view>

namespace pavu {

// Space, tab, CR, LF, VT and FF: what isspace() takes in the C locale.
inline constexpr std::string_view kAsciiSpace = " \t\r\n\v\f";

inline std::string trimAny(std::string_view s, std::string_view chars) {
    size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(chars) - b + 1));
}

// For values read from settings, files, arguments and peers, where line ends may cling.
inline std::string trimAscii(std::string_view s) { return trimAny(s, kAsciiSpace); }

// Spaces and tabs only: the white space around a value within one line (an HTTP header's).
inline std::string trimLine(std::string_view s) { return trimAny(s, " \t"); }

}  // namespace pavu
