#pragma once
#include <string>

namespace pavu {

// The per-user folder ("Pavu" in %APPDATA% on Windows, $XDG_CONFIG_HOME/Pavu or
// ~/.config/Pavu on Linux; PAVU_HOME replaces it). Created (0755) when handed out and
// missing (an existing folder keeps its mode); empty when it cannot be determined.
std::string appDataDir();
// The user's Downloads folder in the home folder; empty when it cannot be determined.
std::string downloadsDir();

}  // namespace pavu
