#pragma once
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proxy.h"
#include "service/call_context.h"
#include "service/error.h"
#include "service/json.h"

namespace pavu {

// One local AI command-line tool the studio knows.
struct AgentTool {
    std::string kind, exe, name, vendor, loginCmd, plan, installUrl;
    std::vector<std::string> models;
};
// In the order detection reports them.
const std::vector<AgentTool>& agentTools();
const AgentTool* findAgentTool(const std::string& kind);

inline constexpr std::chrono::seconds kAgentRunLimit{180};
inline constexpr std::chrono::seconds kVersionProbeLimit{6};
inline constexpr std::chrono::seconds kClaudeLoginProbeLimit{8};
// A tool that prints more than this is stopped: no reply is that long, and a flood would
// take the studio's memory.
inline constexpr size_t kAgentOutputLimit = size_t{8} << 20;
inline constexpr size_t kAgentErrorOutputLimit = size_t{1} << 20;

// The user's home folder, or empty.
std::string homeFolder(const EnvLookup& env = processEnv());

// PATH entries, then the usual per-user install folders, version-manager folders and
// system folders; no empty entries, no repeats.
std::vector<std::string> agentSearchDirs(const EnvLookup& env = processEnv());
// Full path of the tool in the first search folder that has it, or empty. Windows tries
// .exe, .cmd, .bat; elsewhere the plain name, which must be an executable file.
std::string findAgentExecutable(const std::string& exe, const EnvLookup& env = processEnv());

std::vector<std::string> buildAgentArgs(const std::string& kind, const std::string& model,
                                        const std::string& system, const std::string& prompt,
                                        const std::string& user);

// A ready-to-start process: empty working folder, PATH of all search folders, proxy
// variables, and on Windows batch scripts through cmd with every argument kept intact.
struct AgentCmd {
    QString program;
    QStringList args;
    QString nativeArgs;  // Windows: the whole argument text handed to cmd
    QProcessEnvironment env;
    QString workDir;  // empty: the host's current folder
};
// Throws pavu::Error when an argument cannot be passed to the script unchanged.
AgentCmd buildAgentCmd(const std::string& exePath, const std::vector<std::string>& args,
                       const std::string& proxy, const EnvLookup& env = processEnv());

// The tool's reply could not be read, or the tool reported an error.
class AgentOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Reads the output of a tool that prints one JSON event per line (Codex, OpenCode) as it
// arrives, so the reply can be shown while the tool is still writing.
class AgentEventText {
public:
    explicit AgentEventText(std::string kind) : kind_(std::move(kind)) {}
    // Whether the tool's output is read this way.
    static bool reads(const std::string& kind);

    // Takes the next bytes; returns true when the reply grew.
    bool feed(std::string_view bytes);
    // The output ended: a last line without its line break still counts.
    bool finish();

    const std::string& text() const { return text_; }
    // The message of the last error event; empty when there was none.
    const std::string& lastError() const { return lastError_; }
    bool sawEvents() const { return sawEvents_; }

private:
    bool line(std::string_view l);

    std::string kind_;
    std::string pending_;  // bytes after the last line break
    std::string text_, lastError_;
    bool sawEvents_ = false;
};

// The reply in a tool's standard output; throws AgentOutputError.
std::string parseAgentOutput(const std::string& kind, const std::string& stdoutText);
std::string parseClaudeJSON(const std::string& out);
std::string parseCodexJSONL(const std::string& out);
std::string parseAgyJSON(const std::string& out);
std::string parseGeminiOrQwenJSON(const std::string& out);
std::string parseOpenCodeJSONL(const std::string& out);

// A user-facing message for a failed run, chosen from the tool's combined output.
Error friendlyAgentError(const std::string& combined, const std::string& underlying, const AgentTool& tool);

// The reply so far, each time it grows while a tool is still writing.
using AgentProgress = std::function<void(const std::string& textSoFar)>;

// One completion by a local tool; throws pavu::Error with a user-facing message.
std::string runLocalAgent(const std::string& kind, const std::string& model, const std::string& system,
                          const std::string& user, const std::string& proxy, const CallContext& ctx,
                          std::chrono::milliseconds limit = kAgentRunLimit, const AgentProgress& onText = nullptr);

// FoundAgent records of the installed tools, in table order, probed in parallel.
Json detectLocalAgents(const CallContext& ctx);

}  // namespace pavu
