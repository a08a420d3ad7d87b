// Starting local agent processes: probes, detection and single completions.
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <thread>

#include "ai/agents.h"
#include "ai/text.h"
#include "platform/agent_quote.h"
#include "platform/process_tree.h"
#include "service/json_reader.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace pavu {

namespace {

// The result of one runProcess call: `started` stays false when the process was never launched,
// and `error` is set on every path except a clean exit.
struct ProcessOutcome {
    bool started = false;
    bool timedOut = false;
    bool cancelled = false;
    bool outTooLong = false;  // standard output (or the merged output) passed its limit
    bool errTooLong = false;
    bool exitedCleanly = false;  // normal exit with status 0
    std::string out, err;
    std::string error;  // why it failed, when it did
};

// Appends a chunk up to `limit` bytes in all; past it the rest is dropped and `over` set.
void keep(const QByteArray& chunk, std::string& into, size_t limit, bool& over) {
    // `room` is what is left under the limit, clamped to zero once `into` has reached it; e.g.
    // limit 10, 8 bytes kept and a 5-byte chunk keeps 2 bytes and sets `over`.
    size_t room = limit - std::min(limit, into.size());
    if (static_cast<size_t>(chunk.size()) > room) over = true;
    into.append(chunk.constData(), std::min(room, static_cast<size_t>(chunk.size())));
}

#ifdef _WIN32
// On Windows the tool is created suspended so that it can be placed in a job before it runs;
// ending the job then reaches the tool and the processes it started.
struct ToolTree {
    ProcessJob job;
    PROCESS_INFORMATION* info = nullptr;  // filled by CreateProcess inside QProcess
    void prepare(QProcess& p, const AgentCmd& cmd) {
        if (!cmd.nativeArgs.isEmpty()) p.setNativeArguments(cmd.nativeArgs);
        // The modifier runs inside QProcess::start and records where CreateProcess puts the
        // handles, for started() to pass on to the job.
        p.setCreateProcessArgumentsModifier([this](QProcess::CreateProcessArguments* a) {
            a->flags |= kAgentProcessFlags | CREATE_SUSPENDED;
            info = a->processInformation;
        });
    }
    void started(QProcess&) {
        if (info) job.adopt(info->hProcess, info->hThread);
    }
    void end(QProcess& p) {
        job.end();
        p.kill();
    }
};
#else
// Elsewhere the supervisor program is started instead, with the flag, the tool's program and its
// arguments; this replaces the program and arguments runProcess set first.
struct ToolTree {
    void prepare(QProcess& p, const AgentCmd& cmd) {
        p.setProgram(toolSupervisorProgram());
        p.setArguments(QStringList{kToolSupervisorFlag, cmd.program} + cmd.args);
    }
    void started(QProcess&) {}
    // The supervisor ends the tool and everything it left; a kill is the last resort.
    void end(QProcess& p) {
        // Asks the supervisor to stop and allows 5 seconds before killing it.
        p.terminate();
        if (!p.waitForFinished(5000)) p.kill();
    }
};
#endif

// `onOut` sees each piece of standard output as it arrives.
ProcessOutcome runProcess(const AgentCmd& cmd, std::chrono::milliseconds limit, const CallContext& ctx,
                          bool mergeOutput, const std::function<void(std::string_view)>& onOut = nullptr) {
    // Starts the command, polls until it exits, the deadline passes, the context is done or an
    // output limit is passed, ends the tool tree in the last three cases, and reports the outcome
    // with all output kept under the limits.
    ProcessOutcome r;
    QProcess p;
    ToolTree tree;
    p.setProgram(cmd.program);
    p.setArguments(cmd.args);
    p.setProcessEnvironment(cmd.env);
    if (!cmd.workDir.isEmpty()) p.setWorkingDirectory(cmd.workDir);
    // With no input the tool reads end of file at once instead of waiting for input that never
    // comes.
    p.setStandardInputFile(QProcess::nullDevice());
    // Merged, standard error is kept in `out` under the output limit, and `err` stays empty.
    if (mergeOutput) p.setProcessChannelMode(QProcess::MergedChannels);
    // Must follow setProgram and setArguments, because the non-Windows version overrides both.
    tree.prepare(p, cmd);
    // Output is taken out of QProcess as it arrives, so a flood never piles up there.
    auto takeOut = [&] {
        size_t before = r.out.size();
        keep(p.readAllStandardOutput(), r.out, kAgentOutputLimit, r.outTooLong);
        // `onOut` receives only the bytes just kept, so bytes dropped past the limit are never
        // passed on.
        if (onOut && r.out.size() > before) onOut(std::string_view(r.out).substr(before));
    };
    auto takeErr = [&] { keep(p.readAllStandardError(), r.err, kAgentErrorOutputLimit, r.errTooLong); };
    QObject::connect(&p, &QProcess::readyReadStandardOutput, takeOut);
    if (!mergeOutput) QObject::connect(&p, &QProcess::readyReadStandardError, takeErr);
    // Checked before start, so a context that is already done never launches the tool.
    if (ctx.done()) {
        r.cancelled = true;
        r.error = "context canceled";
        return r;
    }
    p.start();
    // -1 waits without a time limit until the process has started or failed to start.
    if (!p.waitForStarted(-1)) {
        r.error = p.errorString().toStdString();
        return r;
    }
    tree.started(p);
    r.started = true;
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The output signals fire inside waitForFinished, so the limit flags can change between passes
    // of this loop.
    while (p.state() != QProcess::NotRunning && !r.outTooLong && !r.errTooLong) {
        if (ctx.done()) {
            r.cancelled = true;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timedOut = true;
            break;
        }
        // Each wait lasts at most 50 ms, or less near the deadline (30 ms left waits 30 ms), so
        // cancellation is noticed within about 50 ms.
        p.waitForFinished(static_cast<int>(std::min<long long>(left.count(), 50)));
    }
    // Still running means the loop broke out: the tree is ended, and the reason is taken as
    // timeout first, then cancellation, otherwise an output limit.
    if (p.state() != QProcess::NotRunning) {
        tree.end(p);
        p.waitForFinished(-1);
        r.error = r.timedOut ? "time limit reached" : r.cancelled ? "context canceled" : "output limit reached";
    } else if (p.exitStatus() != QProcess::NormalExit) {
        r.error = "process crashed";
    } else if (p.exitCode() != 0) {
        r.error = "exit status " + std::to_string(p.exitCode());
    } else {
        // A zero exit still counts as unclean when either output was cut short.
        r.exitedCleanly = !r.outTooLong && !r.errTooLong;
    }
    // Drains what was still buffered after exit, since the last bytes may arrive with no further
    // signal.
    takeOut();
    if (!mergeOutput) takeErr();
    return r;
}

// Standard output and error in one text; the exit status does not matter.
std::string runProbeOutput(const std::string& exe, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit, const CallContext& ctx) {
    // A command that cannot be built, such as a batch script that refuses the arguments, probes as
    // empty output.
    try {
        ProcessOutcome r = runProcess(buildAgentCmd(exe, args, ""), limit, ctx, true);
        return r.out;
    } catch (const std::exception&) {
        return {};
    }
}

// Returns the first line that is not blank after trimming, cut by cutUTF8 to `maxBytes`; `pos <=
// size` lets a last line without a line break count, so "\n v1.2 \nx" gives "v1.2".
std::string firstLine(const std::string& text, size_t maxBytes) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = trimSpace(text.substr(pos, end - pos));
        if (!line.empty()) return cutUTF8(line, maxBytes, false);
        pos = end + 1;
    }
    return {};
}

// With an error code, a path that cannot be checked counts as absent instead of throwing.
bool fileExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Returns "ready", "needsLogin" or "unknown"; only the "claude" kind runs the tool, the others
// look at environment variables and credential files.
std::string probeAgentLogin(const AgentTool& tool, const std::string& exe, const CallContext& ctx) {
    const EnvLookup env = processEnv();
    std::string home = homeFolder(env);
    if (tool.kind == "claude") {
        std::string out = runProbeOutput(exe, {"auth", "status", "--json"}, kClaudeLoginProbeLimit, ctx);
        // The JSON may follow other printed text, so parsing starts at the first brace.
        size_t brace = out.find('{');
        if (brace == std::string::npos) return "unknown";
        Json j = parseJson(std::string_view(out).substr(brace));
        if (j.is_discarded() || !j.is_object()) return "unknown";
        auto it = j.find("loggedIn");
        // A non-boolean, non-null `loggedIn` is unreadable; when it is absent, null or false the
        // result is "needsLogin", and only true gives "ready".
        if (it != j.end() && !it->is_null() && !it->is_boolean()) return "unknown";
        return it != j.end() && it->is_boolean() && it->get<bool>() ? "ready" : "needsLogin";
    }
    if (tool.kind == "codex") {
        std::string codexHome = env("CODEX_HOME").value_or("");
        // CODEX_HOME, when set, replaces the home-folder default of .codex.
        if (codexHome.empty() && home.empty()) return "needsLogin";
        fs::path dir = !codexHome.empty() ? utf8Path(codexHome) : utf8Path(home) / ".codex";
        return fileExists(dir / "auth.json") ? "ready" : "needsLogin";
    }
    if (tool.kind == "gemini") {
        // A non-empty key variable counts as ready without a file check; a missing credentials
        // file gives "unknown", not "needsLogin".
        if (!env("GEMINI_API_KEY").value_or("").empty()) return "ready";
        return !home.empty() && fileExists(utf8Path(home) / ".gemini" / "oauth_creds.json") ? "ready" : "unknown";
    }
    if (tool.kind == "kimi")
        return !home.empty() && fileExists(utf8Path(home) / ".kimi" / "credentials") ? "ready" : "unknown";
    return "unknown";
}

Json foundAgentJson(const AgentTool& tool, const std::string& path, const std::string& version,
                    const std::string& login) {
    Json j = {{"kind", tool.kind},         {"name", tool.name},   {"vendor", tool.vendor},
              {"path", validUTF8(path)},   {"version", version},  {"login", login},
              {"loginCmd", tool.loginCmd}, {"plan", tool.plan},   {"installUrl", tool.installUrl}};
    if (!tool.models.empty()) j["models"] = tool.models;
    return j;
}

}  // namespace

std::string runLocalAgent(const std::string& kind, const std::string& model, const std::string& system,
                          const std::string& user, const std::string& proxy, const CallContext& ctx,
                          std::chrono::milliseconds limit, const AgentProgress& onText) {
    const AgentTool* tool = findAgentTool(kind);
    if (!tool) throw Error("未知的本机 AI 工具：" + kind);
    std::string exe = findAgentExecutable(tool->exe);
    if (exe.empty()) throw Error("未在本机找到 " + tool->name + "，请先安装或选择其他 AI 模型");
    // The "claude" kind gets the system text through its own flag, so it receives only the user
    // text; other kinds get system and user joined by a separator unless the system text is blank.
    std::string prompt = trimSpace(system).empty() || kind == "claude" ? user : system + "\n\n---\n\n" + user;
    AgentCmd cmd = buildAgentCmd(exe, buildAgentArgs(kind, model, system, prompt, user), proxy);

    // Tools that write their events line by line show the reply as it grows.
    std::function<void(std::string_view)> onOut;
    // Only kinds that print one event per line report progress; for the others `onText` is never
    // called.
    if (onText && AgentEventText::reads(kind))
        onOut = [events = AgentEventText(kind), &onText](std::string_view bytes) mutable {
            if (events.feed(bytes)) onText(events.text());
        };
    ProcessOutcome r = runProcess(cmd, limit, ctx, false, onOut);
    // Output limits are reported first, even when the tool also exited with an error or timed out.
    if (r.outTooLong) throw Error(tool->name + " 的输出超过 8 MB，已停止运行，请重试或换用其他模型");
    if (r.errTooLong) throw Error(tool->name + " 的错误输出超过 1 MB，已停止运行，请重试或换用其他模型");
    if (!r.exitedCleanly) {
        if (r.timedOut) throw Error(tool->name + " 响应超时，请稍后重试");
        // What a cancelled tool wrote so far is no answer.
        if (r.cancelled) throw friendlyAgentError("", r.error, *tool);
        // A failed exit can still carry a usable reply; a non-empty parsed reply is returned
        // anyway.
        try {
            std::string reply = trimSpace(parseAgentOutput(kind, r.out));
            if (!reply.empty()) return reply;
        } catch (const AgentOutputError&) {
        }
        // Standard output and error together are what friendlyAgentError searches for known
        // failure words.
        throw friendlyAgentError(r.out + "\n" + r.err, r.error, *tool);
    }
    std::string reply;
    try {
        reply = trimSpace(parseAgentOutput(kind, r.out));
    } catch (const AgentOutputError& e) {
        // A parser error on a clean exit adds standard error to the parser's message for the word
        // search.
        throw friendlyAgentError(std::string(e.what()) + "\n" + r.err, e.what(), *tool);
    }
    if (reply.empty()) throw Error(tool->name + " 返回了空内容，请重试");
    return reply;
}

// Executable lookup runs on the calling thread and each found tool is probed on its own thread;
// every thread writes only its own slot of `found`, so no lock is needed, and the null slots of
// tools that were not found are dropped, keeping table order.
Json detectLocalAgents(const CallContext& ctx) {
    const auto& tools = agentTools();
    std::vector<Json> found(tools.size());
    std::vector<std::thread> tasks;
    for (size_t i = 0; i < tools.size(); ++i) {
        std::string exe = findAgentExecutable(tools[i].exe);
        if (exe.empty()) continue;
        // Captures `found`, `tools` and `ctx` by reference; the joins below keep them alive until
        // every thread ends.
        tasks.emplace_back([&, i, exe] {
            std::string version = firstLine(runProbeOutput(exe, {"--version"}, kVersionProbeLimit, ctx), 60);
            found[i] = foundAgentJson(tools[i], exe, validUTF8(version), probeAgentLogin(tools[i], exe, ctx));
        });
    }
    for (auto& t : tasks) t.join();
    Json out = Json::array();
    for (auto& s : found)
        if (!s.is_null()) out.push_back(std::move(s));
    return out;
}

}  // namespace pavu
