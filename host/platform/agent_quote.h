#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pavu {

// Windows rules for starting .cmd/.bat tools; pure so they are tested everywhere.

// Creation flags of agent processes: CREATE_NO_WINDOW, so that no console window opens.
inline constexpr unsigned long kAgentProcessFlags = 0x08000000;

// One argument for a batch script started through cmd.exe: quoted so that cmd interprets
// none of its characters, and so that the C runtime of the program the script starts
// reads it back unchanged ("" for a quote, doubled backslashes before a quote, and % as
// %%cd:~,% which cmd expands back to %). Line breaks cannot cross cmd: nullopt.
std::optional<std::string> quoteCmdArgument(const std::string& arg);

// The arguments after "cmd" that run `script` with `args`: /d /v:off /s /c "<script> <args>"
// (no AutoRun, no delayed expansion of !, outer quotes stripped as a pair).
// nullopt when an argument cannot cross cmd.
std::optional<std::string> cmdScriptArguments(const std::string& script, const std::vector<std::string>& args);

// For an npm command shim (the .cmd file npm writes for a Node tool): the script path it
// runs, relative to the shim's folder ("node_modules\@openai\codex\bin\codex.js").
// nullopt for any other script.
std::optional<std::string> npmShimScript(const std::string& shimText);

}  // namespace pavu
