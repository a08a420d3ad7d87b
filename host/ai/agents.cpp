/*
 * Knows the local AI command-line tools: a fixed table of them, a search for their executables
 * over PATH and the usual install folders, and per-kind command lines and process settings. A run
 * goes findAgentTool, findAgentExecutable, buildAgentArgs and buildAgentCmd, and the output is
 * turned into a reply by parseAgentOutput or into a user-facing Error by friendlyAgentError.
 * AgentEventText keeps the unfinished last line between feed calls, so the same reader serves
 * streaming progress and, through parseEventLines, the whole output at once. Parsers that cannot
 * recognise the output return the raw text instead of failing.
 */
#include "agents.h"

#include <QDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ai/text.h"
#include "platform/agent_quote.h"
#include "service/json_reader.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {

// An unset variable reads as empty.
std::string envValue(const EnvLookup& env, const char* name) { return env(name).value_or(""); }

// Only A to Z are changed; every other byte, including UTF-8, passes through unchanged.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Leading text before the first brace is skipped; with no brace the whole text is parsed, and
// anything that is not a JSON object gives nullopt.
std::optional<Json> decodeFromBrace(const std::string& out) {
    size_t brace = out.find('{');
    Json j = parseJson(brace == std::string::npos ? std::string_view(out) : std::string_view(out).substr(brace));
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// A member of the wanted kind, or absent/null; anything else makes the object unreadable.
bool memberFits(const Json& j, const char* key, Json::value_t kind) {
    // Example: {"result": 5} does not fit a string member, but a missing or null "result" does.
    auto it = j.find(key);
    return it == j.end() || it->is_null() || it->type() == kind;
}

// A missing or non-string member reads as empty.
std::string memberText(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Fields in order: kind, exe, name, vendor, loginCmd, plan, installUrl, models. The static is
// built once, and concurrent first calls from the detection threads are safe by the language
// rules.
const std::vector<AgentTool>& agentTools() {
    static const std::vector<AgentTool> tools = {
        {"claude", "claude", "Claude Code", "Anthropic", "claude", "Claude 订阅（Pro / Max）",
         "https://docs.anthropic.com/en/docs/claude-code/setup", {"sonnet", "opus", "haiku"}},
        {"codex", "codex", "Codex", "OpenAI", "codex login", "ChatGPT 订阅", "https://github.com/openai/codex", {}},
        {"antigravity", "agy", "Antigravity CLI", "Google", "agy", "Google 账号（Gemini）", "https://antigravity.google/",
         {}},
        {"qwen", "qwen", "Qwen Code", "阿里通义", "qwen", "通义账号", "https://github.com/QwenLM/qwen-code", {}},
        {"kimi", "kimi", "Kimi Code", "月之暗面", "kimi", "Kimi 账号", "https://github.com/MoonshotAI/kimi-cli", {}},
        {"opencode", "opencode", "OpenCode", "OpenCode", "opencode auth login", "OpenCode 里登录的服务",
         "https://opencode.ai/", {}},
        {"gemini", "gemini", "Gemini CLI", "Google", "gemini", "Gemini API Key 或企业版账号",
         "https://github.com/google-gemini/gemini-cli", {}},
    };
    return tools;
}

std::string homeFolder(const EnvLookup& env) {
#ifdef _WIN32
    return envValue(env, "USERPROFILE");
#else
    return envValue(env, "HOME");
#endif
}

// Linear search; the pointer points into the static table and stays valid, and an unknown kind
// gives nullptr.
const AgentTool* findAgentTool(const std::string& kind) {
    for (const auto& s : agentTools())
        if (s.kind == kind) return &s;
    return nullptr;
}

std::vector<std::string> agentSearchDirs(const EnvLookup& env) {
    std::vector<std::string> dirs;
    // The list separator is ';' on Windows and ':' elsewhere, for both PATH and the named system
    // folders.
    const char sep = QDir::listSeparator().toLatin1();
    std::istringstream path(envValue(env, "PATH"));
    // Empty PATH segments yield empty entries, which are dropped at the end.
    for (std::string entry; std::getline(path, entry, sep);) dirs.push_back(entry);

    std::string home = homeFolder(env);
    if (!home.empty()) {
        for (const char* sub : {".local/bin", ".claude/local", ".bun/bin", ".npm-global/bin", ".cargo/bin",
                                ".opencode/bin", ".kimi-code/bin", ".volta/bin", "bin"})
            dirs.push_back(pathUTF8(utf8Path(home) / fs::path(sub).make_preferred()));
        // Each installed runtime version adds its bin folder, with names sorted in descending text
        // order, so "v22.1.0" comes before "v20.5.0".
        for (const char* base : {".nvm/versions/node", ".volta/tools/image/node"}) {
            fs::path root = utf8Path(home) / fs::path(base).make_preferred();
            std::vector<std::string> versions;
            std::error_code ec;
            // With error codes, a missing version-manager folder just adds nothing.
            for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_directory(ec)) versions.push_back(pathUTF8(it->path().filename()));
            std::sort(versions.rbegin(), versions.rend());
            for (const auto& v : versions) dirs.push_back(pathUTF8(root / utf8Path(v) / "bin"));
        }
    }
    // The system-wide folders; PAVU_AGENT_SYSTEM_DIRS names others (tests look only where they installed).
    if (auto named = env("PAVU_AGENT_SYSTEM_DIRS")) {
        // Once the variable is set, even to an empty value, it replaces the three defaults; an
        // empty value adds no folder at all.
        std::istringstream list(*named);
        for (std::string entry; std::getline(list, entry, sep);) dirs.push_back(entry);
    } else {
        for (const char* d : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}) dirs.push_back(d);
    }
    // These are added on any platform whenever the variables are set.
    if (std::string appData = envValue(env, "APPDATA"); !appData.empty())
        dirs.push_back(pathUTF8(utf8Path(appData) / "npm"));
    if (std::string local = envValue(env, "LOCALAPPDATA"); !local.empty()) {
        dirs.push_back(pathUTF8(utf8Path(local) / "Programs"));
        dirs.push_back(pathUTF8(utf8Path(local) / "Microsoft" / "WinGet" / "Links"));
    }

    // Duplicates are found by exact text, keeping the first occurrence, so PATH order wins.
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto& d : dirs)
        if (!d.empty() && seen.insert(d).second) out.push_back(d);
    return out;
}

// Folders form the outer loop, so a .cmd in an earlier folder wins over an .exe in a later one.
std::string findAgentExecutable(const std::string& exe, const EnvLookup& env) {
#ifdef _WIN32
    const std::vector<std::string> suffixes = {".exe", ".cmd", ".bat"};
#else
    const std::vector<std::string> suffixes = {""};
#endif
    for (const auto& dir : agentSearchDirs(env)) {
        for (const auto& suffix : suffixes) {
            fs::path candidate = utf8Path(dir) / utf8Path(exe + suffix);
            std::error_code ec;
            // The status follows symbolic links; unreadable, missing and directory entries are
            // skipped.
            auto st = fs::status(candidate, ec);
            if (ec || !fs::exists(st) || fs::is_directory(st)) continue;
#ifndef _WIN32
            // Any one execute bit is enough; whether the current user may run the file is not
            // checked.
            if ((st.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) ==
                fs::perms::none)
                continue;
#endif
            return pathUTF8(candidate);
        }
    }
    return {};
}

// Only the "claude" kind takes user and system text apart, the rest get the combined prompt; a
// blank model adds no model flag, so the tool uses its own default, and an unknown kind gets the
// prompt alone.
std::vector<std::string> buildAgentArgs(const std::string& kind, const std::string& model,
                                        const std::string& system, const std::string& prompt,
                                        const std::string& user) {
    std::string m = trimSpace(model);
    std::vector<std::string> a;
    auto withModel = [&](const char* flag) {
        if (!m.empty()) {
            a.push_back(flag);
            a.push_back(m);
        }
    };
    if (kind == "claude") {
        a = {"-p", user, "--output-format", "json", "--tools", "", "--strict-mcp-config", "--no-session-persistence"};
        if (!trimSpace(system).empty()) {
            a.push_back("--system-prompt");
            a.push_back(system);
        }
        withModel("--model");
    } else if (kind == "codex") {
        a = {"exec", prompt, "--json", "--sandbox", "read-only", "--skip-git-repo-check"};
        withModel("-m");
    } else if (kind == "antigravity") {
        a = {"-p", prompt, "--output-format", "json", "--print-timeout", "150s"};
        withModel("--model");
    } else if (kind == "qwen" || kind == "gemini") {
        a = {"-p", prompt, "--output-format", "json"};
        withModel("-m");
    } else if (kind == "kimi") {
        a = {"--print", "-p", prompt};
        withModel("--model");
    } else if (kind == "opencode") {
        a = {"run", prompt, "--format", "json"};
        withModel("-m");
    } else {
        a = {prompt};
    }
    return a;
}

AgentCmd buildAgentCmd(const std::string& exePath, const std::vector<std::string>& args, const std::string& proxy,
                       const EnvLookup& env) {
    AgentCmd cmd;
    fs::path exe = utf8Path(exePath);
    std::string ext = lowerAscii(pathUTF8(exe.extension()));
    QStringList qargs;
    for (const auto& a : args) qargs << QString::fromStdString(a);
    // The extension is compared in lower case, so ".CMD" and ".Bat" count too.
    if (ext == ".cmd" || ext == ".bat") {
        // npm's shims only start Node on a script: start it directly, so that line breaks in
        // prompts (which cmd cannot carry) arrive too.
        std::string shimText;
        if (std::ifstream in(exe, std::ios::binary); in) shimText.assign(std::istreambuf_iterator<char>(in), {});
        auto script = npmShimScript(shimText);
        fs::path scriptPath;
        if (script) {
            // Backslashes become slashes before make_preferred, so the shim's relative path joins
            // correctly on either platform.
            std::replace(script->begin(), script->end(), '\\', '/');
            scriptPath = exe.parent_path() / utf8Path(*script).make_preferred();
        }
        fs::path bundledNode = exe.parent_path() / "node.exe";
        std::error_code ec;
        if (script && fs::is_regular_file(scriptPath, ec)) {
            // A node.exe beside the shim wins, then one found in the search folders, and failing
            // both a bare "node", resolved through the PATH set below.
            std::string node = fs::exists(bundledNode, ec) ? pathUTF8(bundledNode) : findAgentExecutable("node", env);
            cmd.program = QString::fromStdString(node.empty() ? "node" : node);
            cmd.args = QStringList{QString::fromStdString(pathUTF8(scriptPath))} + qargs;
        } else {
            // Falls back to cmd.exe with one native command line; cmdScriptArguments yields
            // nothing when some argument cannot be carried, and that throws.
            auto line = cmdScriptArguments(exePath, args);
            if (!line) throw Error(pathUTF8(exe.stem()) + " 是批处理脚本，无法传递多行提示，请改用 .exe 版本");
            cmd.program = "cmd.exe";
            cmd.nativeArgs = QString::fromStdString(*line);
        }
    } else {
        cmd.program = QString::fromStdString(exePath);
        cmd.args = qargs;
    }

    // Starts from the host's environment but replaces PATH with all search folders, so the tool
    // finds helpers in the same places the host looked.
    cmd.env = QProcessEnvironment::systemEnvironment();
    std::string searchPath;
    for (const auto& d : agentSearchDirs(env)) {
        if (!searchPath.empty()) searchPath += QDir::listSeparator().toLatin1();
        searchPath += d;
    }
    cmd.env.insert("PATH", QString::fromStdString(searchPath));
    // Compared in lower case on the stem, so both "agy" and "AGY.cmd" match.
    if (lowerAscii(pathUTF8(exe.stem())) == "agy") cmd.env.insert("AGY_CLI_DISABLE_AUTO_UPDATE", "1");
    // A blank proxy leaves both variables as the host had them.
    if (std::string p = trimSpace(proxy); !p.empty()) {
        cmd.env.insert("HTTPS_PROXY", QString::fromStdString(p));
        cmd.env.insert("HTTP_PROXY", QString::fromStdString(p));
    }

    // One shared folder under the temp folder; if it cannot be created, `workDir` stays empty and
    // the tool inherits the host's folder.
    fs::path work = fs::temp_directory_path() / "pavu-agent";
    std::error_code ec;
    fs::create_directories(work, ec);
    if (!ec && fs::is_directory(work, ec)) {
#ifndef _WIN32
        // Mode is reset to 0755 each time; an error here is ignored and the folder is still used.
        fs::permissions(work, fs::perms(0755), fs::perm_options::replace, ec);
#endif
        cmd.workDir = QString::fromStdString(pathUTF8(work));
    }
    return cmd;
}

// The "kimi" kind and unknown kinds return the trimmed text as it is.
std::string parseAgentOutput(const std::string& kind, const std::string& stdoutText) {
    std::string out = trimSpace(stdoutText);
    if (kind == "claude") return parseClaudeJSON(out);
    if (kind == "qwen" || kind == "gemini") return parseGeminiOrQwenJSON(out);
    if (kind == "antigravity") return parseAgyJSON(out);
    if (kind == "codex") return parseCodexJSONL(out);
    if (kind == "opencode") return parseOpenCodeJSONL(out);
    return out;
}

std::string parseClaudeJSON(const std::string& out) {
    auto j = decodeFromBrace(out);
    // Output that is not an object, or has wrongly typed members, is returned raw; e.g.
    // {"is_error": true, "result": "x"} throws "x".
    if (!j || !memberFits(*j, "is_error", Json::value_t::boolean) || !memberFits(*j, "result", Json::value_t::string))
        return out;
    std::string result = memberText(*j, "result");
    if (j->value("is_error", false)) throw AgentOutputError(result);
    return result;
}

std::string parseGeminiOrQwenJSON(const std::string& out) {
    auto j = decodeFromBrace(out);
    if (!j) return out;
    // All three members must be strings, null or absent, else the raw text is returned.
    for (const char* key : {"response", "result", "text"})
        if (!memberFits(*j, key, Json::value_t::string)) return out;
    // A non-null error throws even when a response is present: a string as it is, an object's
    // string message, otherwise a compact dump with invalid UTF-8 replaced.
    if (auto err = j->find("error"); err != j->end() && !err->is_null()) {
        if (err->is_string()) throw AgentOutputError(err->get<std::string>());
        if (err->is_object() && err->contains("message") && (*err)["message"].is_string())
            throw AgentOutputError((*err)["message"].get<std::string>());
        throw AgentOutputError(err->dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    // The first non-empty of response, result and text wins; if all are empty, the raw text is
    // returned.
    for (const char* key : {"response", "result", "text"})
        if (std::string v = memberText(*j, key); !v.empty()) return v;
    return out;
}

std::string parseAgyJSON(const std::string& out) {
    auto j = decodeFromBrace(out);
    if (!j) return out;
    for (const char* key : {"status", "response", "result", "error"})
        if (!memberFits(*j, key, Json::value_t::string)) return out;
    std::string error = memberText(*j, "error");
    // Fails on a status of "error" in any letter case or on any non-empty error text, using a
    // fixed message when the error text is empty.
    if (lowerAscii(memberText(*j, "status")) == "error" || !error.empty())
        throw AgentOutputError(error.empty() ? "Antigravity CLI 执行失败" : error);
    std::string response = memberText(*j, "response");
    // A non-empty response wins over result, which may itself be empty.
    return response.empty() ? memberText(*j, "result") : response;
}

bool AgentEventText::reads(const std::string& kind) { return kind == "codex" || kind == "opencode"; }

bool AgentEventText::feed(std::string_view bytes) {
    // Bytes kept from earlier calls hold no line break, so the search starts at the new bytes;
    // e.g. pending "abc" plus "d\ne" finds the break at offset 4.
    size_t from = pending_.size();  // a long unfinished line is not searched again
    pending_.append(bytes);
    bool grew = false;
    size_t pos = 0;
    // After the first line, `pos` passes `from`, so the search continues from the end of the last
    // line found.
    for (size_t nl; (nl = pending_.find('\n', std::max(pos, from))) != std::string::npos; pos = nl + 1)
        grew |= line(std::string_view(pending_).substr(pos, nl - pos));
    // Only complete lines are dropped; the unfinished tail waits for the next call or for
    // finish().
    pending_.erase(0, pos);
    return grew;
}

// The remainder goes through line() even when empty; an empty line adds nothing.
bool AgentEventText::finish() {
    bool grew = line(pending_);
    pending_.clear();
    return grew;
}

bool AgentEventText::line(std::string_view l) {
    std::string trimmed = trimSpace(std::string(l));
    // Lines not starting with a brace after trimming, such as log text, are ignored and do not
    // count as events.
    if (!trimmed.starts_with("{")) return false;
    Json ev = parseJson(trimmed);
    if (ev.is_discarded() || !ev.is_object()) return false;
    // Any JSON object counts as an event, even one that adds no text.
    sawEvents_ = true;
    size_t before = text_.size();
    std::string type = memberText(ev, "type");
    if (kind_ == "codex") {
        auto add = [&](const std::string& piece) {
            // Pieces are joined with line breaks: "a" then "b" gives "a\nb".
            if (!piece.empty()) text_ += (text_.empty() ? "" : "\n") + piece;
        };
        // Error events record their message and add no text; a later error replaces an earlier
        // one.
        if (type == "error") {
            if (std::string m = memberText(ev, "message"); !m.empty()) lastError_ = m;
        } else if (type == "turn.failed") {
            auto err = ev.find("error");
            if (err != ev.end() && err->is_object() && err->contains("message") && (*err)["message"].is_string())
                lastError_ = (*err)["message"].get<std::string>();
        } else if (type == "item.completed") {
            auto item = ev.find("item");
            if (item == ev.end() || !item->is_object()) return false;
            std::string itemType = memberText(*item, "type");
            // Items that are not messages are ignored, though the event already counted in
            // `sawEvents_`.
            if (itemType != "agent_message" && itemType != "assistant_message" && itemType != "message") return false;
            if (std::string t = memberText(*item, "text"); !t.empty()) {
                add(t);
            } else if (auto content = item->find("content"); content != item->end() && content->is_array()) {
                for (const auto& part : *content)
                    if (part.is_object()) add(memberText(part, "text"));
            }
        }
    } else {
        if (type == "error") {
            auto err = ev.find("error");
            if (err != ev.end() && err->is_string())
                lastError_ = err->get<std::string>();
            else if (auto msg = ev.find("message"); msg != ev.end() && msg->is_string())
                lastError_ = msg->get<std::string>();
        }
        // Both texts are appended with no separator, so pieces that arrive in separate events join
        // into one reply; this applies to every event type, errors included.
        if (auto part = ev.find("part"); part != ev.end() && part->is_object()) text_ += memberText(*part, "text");
        text_ += memberText(ev, "text");
    }
    return text_.size() > before;
}

namespace {

// The reply of a whole event-per-line output.
std::string parseEventLines(const std::string& kind, const std::string& out) {
    // Text wins over errors: an error throws only when no text came, and events with neither give
    // an empty reply.
    AgentEventText reader(kind);
    reader.feed(out);
    reader.finish();
    if (!reader.text().empty()) return reader.text();
    if (!reader.lastError().empty()) throw AgentOutputError(reader.lastError());
    // Events without a message are no answer: their JSON is never shown as one.
    return reader.sawEvents() ? std::string() : out;
}

}  // namespace

std::string parseCodexJSONL(const std::string& out) { return parseEventLines("codex", out); }

std::string parseOpenCodeJSONL(const std::string& out) { return parseEventLines("opencode", out); }

Error friendlyAgentError(const std::string& combined, const std::string& underlying, const AgentTool& tool) {
    std::string lower = lowerAscii(combined);
    auto has = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.find(w) != std::string::npos; });
    };
    // Substring checks on the lower-cased output, in order login, then quota, then model; the
    // first match wins, so "HTTP 429" gives the quota message.
    if (has({"not logged in", "login", "authentication", "unauthor"}))
        return Error(tool.name + " 需要先登录：请在终端运行 `" + tool.loginCmd + "` 完成后，回到底部点「重新检测」");
    if (has({"quota", "rate limit", "429"}))
        return Error(tool.name + " 当前额度或调用频率受限，请稍后再试或切换其他模型");
    if (has({"unknown model", "model not found", "unavailable"}))
        return Error(tool.name + " 找不到指定的模型名称，请清空自定义模型名以使用默认模型");
    // Otherwise the trimmed output, cut by cutWithEllipsis at 220, is shown, or the underlying
    // reason when the output is blank.
    std::string detail = cutWithEllipsis(trimSpace(combined), 220);
    if (detail.empty()) detail = underlying;
    return Error(tool.name + " 调用失败：" + detail);
}

}  // namespace pavu
