/*
 * Writes the open-at-login records as text and reads them back: the Linux desktop entry, the
 * Windows Run value and its StartupApproved record. Each writer quotes the executable so that the
 * matching reader can get the same path back out. desktopEntryActive undoes execArgument's two
 * layers in reverse order through execProgram. windowsRunValueMatches takes the first quoted or
 * space-delimited word. The platform files do the actual file and registry work.
 */
#include "autostart.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "service/trim.h"

namespace pavu {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// One Exec argument, quoted as desktop entries want it, then escaped as a string value.
std::string execArgument(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += "\\\\";
        else if (c == '%') out += "%%";
        else out += c;
    }
    return out;
}

// The program of an Exec value: string escapes first, then the quoting of arguments.
std::string execProgram(const std::string& value) {
    // Undoes the string layer. \s, \n, \t and \r become whitespace, any other escaped character
    // stands for itself, and %% becomes %.
    std::string s;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            s += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') {
            s += '%';
            i++;
        } else {
            s += value[i];
        }
    }
    std::string prog;
    // A quoted program runs up to the next unescaped quote, and each backslash keeps the character
    // after it. So "a\$b" yields a$b. An unquoted program ends at the first space.
    if (!s.empty() && s[0] == '"') {
        for (size_t i = 1; i < s.size() && s[i] != '"'; i++) {
            if (s[i] == '\\' && i + 1 < s.size()) i++;
            prog += s[i];
        }
    } else {
        prog = s.substr(0, s.find(' '));
    }
    return prog;
}

}  // namespace

std::string desktopEntryText(const std::string& exe) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Pavu\n"
           "Comment=划词生成海报\n"
           "Exec=" + execArgument(exe) + " " + kLoginMarker + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool desktopEntryActive(const std::string& text, const std::string& exe) {
    std::istringstream in(text);
    std::string line, group, program;
    bool hidden = false, disabled = false;
    while (std::getline(in, line)) {
        line = trimAscii(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            group = line;
            continue;
        }
        // Keys outside the [Desktop Entry] group are skipped, so an Exec line in another group
        // does not count.
        if (group != "[Desktop Entry]") continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trimAscii(line.substr(0, eq)), value = trimAscii(line.substr(eq + 1));
        // When a key repeats, the last one wins.
        if (key == "Exec") program = execProgram(value);
        else if (key == "Hidden") hidden = lower(value) == "true";
        else if (key == "X-GNOME-Autostart-enabled") disabled = lower(value) == "false";
    }
    // The program must equal exe exactly, with case counted. An entry without an Exec line is
    // never active.
    return !program.empty() && program == exe && !hidden && !disabled;
}

std::string windowsRunValue(const std::string& exe) {
    return "\"" + exe + "\" " + kLoginMarker;
}

bool windowsRunValueMatches(const std::string& value, const std::string& exe) {
    std::string v = trimAscii(value), prog;
    // A quoted value without its closing quote never matches. An unquoted value is taken up to its
    // first space.
    if (!v.empty() && v[0] == '"') {
        size_t end = v.find('"', 1);
        if (end == std::string::npos) return false;
        prog = v.substr(1, end - 1);
    } else {
        prog = v.substr(0, v.find(' '));
    }
    return !prog.empty() && lower(prog) == lower(exe);
}

bool startupApprovedDisabled(const std::string& record) {
    // The first byte is even while enabled (0x02, 0x06) and odd once the user disabled it.
    return !record.empty() && (static_cast<unsigned char>(record[0]) & 1) != 0;
}

}  // namespace pavu
