#pragma once
#include <string>

namespace pavu {

// The application identifier that names the open-at-login entry.
inline constexpr const char* kAppId = "ai.verasi.pavu";
// The argument with which the open-at-login entry starts the program.
inline constexpr const char* kLoginMarker = "--login-start";

// Creates (clearing any disabled mark) or removes the open-at-login entry; throws
// pavu::Error on failure.
void setOpenAtLogin(bool on);
// Whether the entry exists, starts the current executable and is not disabled.
bool openAtLogin();

// The running program's executable, links resolved.
std::string currentExecutable();

// Linux: the XDG autostart entry that starts `exe` with the login marker.
std::string desktopEntryText(const std::string& exe);
// Whether an autostart entry starts `exe` and is neither hidden nor disabled.
bool desktopEntryActive(const std::string& text, const std::string& exe);

// Windows: the start-up list value that starts `exe` with the login marker.
std::string windowsRunValue(const std::string& exe);
// Whether a start-up list value starts `exe` (paths compare without case).
bool windowsRunValueMatches(const std::string& value, const std::string& exe);
// Whether the start-up settings' record for the entry marks it disabled.
bool startupApprovedDisabled(const std::string& record);

}  // namespace pavu
