#pragma once
#include <string>

namespace pavu {

// The per-user folder ("Pavu" in %APPDATA% on Windows, $XDG_CONFIG_HOME/Pavu or
// ~/.config/Pavu on Linux; PAVU_HOME replaces it). Created (0755) when handed out and
// missing (an existing folder keeps its mode); empty when it cannot be determined or
// created, and then, when it could not be created, `why` (if given) says so.
std::string appDataDir(std::string* why = nullptr);
// Whether `path` is an absolute path on this machine (not an address, not relative to the
// working folder).
bool isLocalAbsolutePath(const std::string& path);
// The user's Downloads folder in the home folder; empty when it cannot be determined.
std::string downloadsDir();

}  // namespace pavu
