#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "ai/agents.h"
#include "ai/text.h"
#include "test_files.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

using pavu::test_files::readFile;

// Keeps only pieces that end in a NUL, so "a\0b\0" gives {"a","b"}, while "a\0b" gives {"a"}, and
// empty input gives an empty vector. Two NULs in a row give an empty string, which is how the
// empty `--tools` value shows up in a recording.
std::vector<std::string> splitNul(const std::string& s) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t nul; (nul = s.find('\0', pos)) != std::string::npos; pos = nul + 1) out.push_back(s.substr(pos, nul - pos));
    return out;
}

// Returns the what() of any std::exception that fn throws, or "<no error>" when fn returns.
// Exceptions not derived from std::exception still propagate.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// The map is moved into the lambda, so lookups never read the process environment. Absent names
// give nullopt, and blank values come back as they are, which the lookup cases need.
EnvLookup fakeEnv(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Makes parent folders and writes a shell header, then sets the mode. The default 0755 makes a
// runnable file; 0644 makes one that exists but must be passed over.
void touch(const fs::path& p, fs::perms perms = fs::perms(0755)) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, perms);
}

// A temporary home and a folder of stand-in tools first on PATH.
class Agents : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place and returns null on failure; the ASSERT then ends SetUp
    // before any path is used.
    void SetUp() override {
        char tmpl[] = "/tmp/pavu-agents-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        bin_ = root_ / "bin";
        fs::create_directories(bin_);
        fs::create_directories(root_ / "home");
        // Saves every variable the tests may change, so TearDown can put it back, or unset it if
        // it was absent.
        for (const char* var : {"PATH", "HOME", "CODEX_HOME", "GEMINI_API_KEY", "AGENT_MODE", "AGENT_RECORD", "PAVU_AGENT_SYSTEM_DIRS"})
            if (const char* v = getenv(var)) saved_[var] = v;
        setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("HOME", (root_ / "home").c_str(), 1);
        // Unset so that values from the running environment cannot change login detection or runs.
        unsetenv("CODEX_HOME");
        unsetenv("GEMINI_API_KEY");
        setenv("AGENT_RECORD", record().c_str(), 1);
        unsetenv("AGENT_MODE");
    }
    // Restores the saved variables; HTTPS_PROXY is not in this list, so ProcessSetUp unsets it
    // itself.
    void TearDown() override {
        for (const char* var : {"PATH", "HOME", "CODEX_HOME", "GEMINI_API_KEY", "AGENT_MODE", "AGENT_RECORD", "PAVU_AGENT_SYSTEM_DIRS"}) {
            auto it = saved_.find(var);
            if (it != saved_.end())
                setenv(var, it->second.c_str(), 1);
            else
                unsetenv(var);
        }
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing during teardown.
        fs::remove_all(root_, ec);
    }

    // copy_file with default options fails if the target exists, so each prepared tool can be
    // installed only once per test.
    void install(const char* tool) {
        fs::copy_file(fs::path(PAVU_TEST_DATA) / "ai/agents" / tool, bin_ / tool);
        fs::permissions(bin_ / tool, fs::perms(0755));
    }
    // A stand-in tool written on the spot.
    void write(const char* tool, const std::string& body) {
        std::ofstream(bin_ / tool) << "#!/bin/sh\n" << body;
        fs::permissions(bin_ / tool, fs::perms(0755));
    }
    fs::path record() const { return root_ / "record"; }
    std::vector<std::string> recordedArgs() const { return splitNul(readFile(record())); }

    fs::path root_, bin_;
    std::map<std::string, std::string> saved_;
};

// A default CallContext shared by every run that is never cancelled.
const CallContext ctx;

}  // namespace

// For claude the user text goes after -p and the system text after --system-prompt; the fourth
// argument is not used. A model of " opus " is trimmed to "opus", and a blank model or system text
// adds no flag. Every other kind passes the fourth argument and ignores the user text. An unknown
// kind gets that argument alone.
TEST(AgentArgs, TableByKind) {
    using V = std::vector<std::string>;
    EXPECT_EQ(buildAgentArgs("claude", " opus ", "sys", "ignored", "user"),
              (V{"-p", "user", "--output-format", "json", "--tools", "", "--strict-mcp-config",
                 "--no-session-persistence", "--system-prompt", "sys", "--model", "opus"}));
    EXPECT_EQ(buildAgentArgs("claude", "  ", "  ", "p", "user"),
              (V{"-p", "user", "--output-format", "json", "--tools", "", "--strict-mcp-config",
                 "--no-session-persistence"}));
    EXPECT_EQ(buildAgentArgs("codex", "gpt-5", "", "p", "u"),
              (V{"exec", "p", "--json", "--sandbox", "read-only", "--skip-git-repo-check", "-m", "gpt-5"}));
    EXPECT_EQ(buildAgentArgs("antigravity", "", "", "p", "u"),
              (V{"-p", "p", "--output-format", "json", "--print-timeout", "150s"}));
    EXPECT_EQ(buildAgentArgs("qwen", "q", "", "p", "u"), (V{"-p", "p", "--output-format", "json", "-m", "q"}));
    EXPECT_EQ(buildAgentArgs("gemini", "", "", "p", "u"), (V{"-p", "p", "--output-format", "json"}));
    EXPECT_EQ(buildAgentArgs("kimi", "k2", "", "p", "u"), (V{"--print", "-p", "p", "--model", "k2"}));
    EXPECT_EQ(buildAgentArgs("opencode", "a/b", "", "p", "u"), (V{"run", "p", "--format", "json", "-m", "a/b"}));
    EXPECT_EQ(buildAgentArgs("other", "m", "", "p", "u"), (V{"p"}));
}

// Cases worth noting: a noise line before claude's JSON is skipped. A non-boolean is_error turns
// the whole output into plain text. Gemini skips an empty response and takes result over text. A
// null qwen error is no error, but an object error is reported as its JSON. Codex joins completed
// messages with newlines, and its last error wins. Opencode joins the texts with nothing between
// them, giving "abc". Kimi output is only trimmed.
TEST(AgentOutput, Readers) {
    struct Case {
        const char* kind;
        std::string out, want, error;
    } cases[] = {
        {"claude", "warn\n{\"is_error\":false,\"result\":\"ok\"}", "ok", ""},
        {"claude", "{\"is_error\":true,\"result\":\"Not logged in\"}", "", "Not logged in"},
        {"claude", "plain text answer", "plain text answer", ""},
        {"claude", "{\"is_error\":\"yes\",\"result\":\"x\"}", "{\"is_error\":\"yes\",\"result\":\"x\"}", ""},
        {"gemini", "{\"response\":\"\",\"result\":\"r\",\"text\":\"t\"}", "r", ""},
        {"qwen", "{\"error\":\"boom\"}", "", "boom"},
        {"qwen", "{\"error\":{\"code\":5}}", "", "{\"code\":5}"},
        {"qwen", "{\"error\":null,\"stats\":1}", "{\"error\":null,\"stats\":1}", ""},
        {"antigravity", "{\"status\":\"error\",\"error\":\"\"}", "", "Antigravity CLI 执行失败"},
        {"antigravity", "{\"status\":\"OK\",\"error\":\"quota\"}", "", "quota"},
        {"antigravity", "{\"status\":\"SUCCESS\",\"response\":\"\",\"result\":\"res\"}", "res", ""},
        {"codex", "{\"type\":\"item.completed\",\"item\":{\"type\":\"message\",\"text\":\"a\"}}\n"
                  "{\"type\":\"item.completed\",\"item\":{\"type\":\"assistant_message\",\"text\":\"b\"}}",
         "a\nb", ""},
        {"codex", "{\"type\":\"error\",\"message\":\"e1\"}\n{\"type\":\"turn.failed\",\"error\":{\"message\":\"e2\"}}",
         "", "e2"},
        {"codex", "just text", "just text", ""},
        {"codex", "{\"type\":\"thread.started\"}\n{\"type\":\"turn.completed\",\"usage\":{}}", "", ""},
        {"opencode", "{\"type\":\"step_start\"}\n{\"type\":\"step_finish\"}", "", ""},
        {"opencode", "{\"type\":\"text\",\"part\":{\"text\":\"a\"}}\n{\"type\":\"text\",\"part\":{\"text\":\"b\"},\"text\":\"c\"}",
         "abc", ""},
        {"opencode", "{\"type\":\"error\",\"error\":{\"x\":1},\"message\":\"bad\"}", "", "bad"},
        {"kimi", "  reply \n", "reply", ""},
    };
    // Only AgentOutputError is caught, so any other exception fails the test instead of being
    // compared.
    for (const auto& c : cases) {
        std::string got, err;
        try {
            got = parseAgentOutput(c.kind, c.out);
        } catch (const AgentOutputError& e) {
            err = e.what();
        }
        EXPECT_EQ(got, c.want) << c.kind << ": " << c.out;
        EXPECT_EQ(err, c.error) << c.kind << ": " << c.out;
    }
}

// Output nested past the limit is not JSON to us: it reads as the tool's plain text.
TEST(AgentOutput, NestingPastTheLimitIsPlainText) {
    // 200000 nested brackets are past the parser's depth limit, so each JSON kind must return the
    // output unchanged rather than fail. For opencode, which reads line by line, only the too-deep
    // line is dropped, and the earlier text "a" still counts.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    for (const char* kind : {"claude", "gemini", "qwen", "antigravity", "codex", "opencode"}) {
        std::string out = std::string(R"({"result":"ok","response":"ok","type":"text","error":)") + deep + "}";
        EXPECT_EQ(parseAgentOutput(kind, out), out) << kind;
        std::string lines = R"({"type":"text","part":{"text":"a"}})" "\n" R"({"type":"text","x":)" + deep + "}";
        if (std::string(kind) == "opencode") EXPECT_EQ(parseAgentOutput(kind, lines), "a");
    }
}

// The output is matched without regard to case ("Not Logged In", "Unavailable") to the login,
// quota and model messages. Otherwise the trimmed output is shown, or the underlying error when
// the output is blank. 300 x's are cut to 220 plus an ellipsis. The case table holds tools by
// reference, so findAgentTool must find both kinds.
TEST(AgentOutput, FriendlyErrors) {
    const AgentTool& claude = *findAgentTool("claude");
    const AgentTool& codex = *findAgentTool("codex");
    struct Case {
        std::string combined, underlying;
        const AgentTool& tool;
        std::string want;
    } cases[] = {
        {"Error: Not Logged In", "", claude, "Claude Code 需要先登录：请在终端运行 `claude` 完成后，回到底部点「重新检测」"},
        {"401 Unauthorized", "", codex, "Codex 需要先登录：请在终端运行 `codex login` 完成后，回到底部点「重新检测」"},
        {"Rate limit reached", "", codex, "Codex 当前额度或调用频率受限，请稍后再试或切换其他模型"},
        {"model is Unavailable", "", codex, "Codex 找不到指定的模型名称，请清空自定义模型名以使用默认模型"},
        {"  weird failure \n", "exit status 2", codex, "Codex 调用失败：weird failure"},
        {" \n ", "exit status 2", codex, "Codex 调用失败：exit status 2"},
        {std::string(300, 'x'), "", codex, "Codex 调用失败：" + std::string(220, 'x') + "…"},
    };
    for (const auto& c : cases) EXPECT_EQ(friendlyAgentError(c.combined, c.underlying, c.tool).what(), c.want);
}

// The PATH entries come first, with empty and repeated entries dropped, so "/a::/b:/a" gives /a,
// /b. Then come the fixed home subfolders, then the nvm version folders in descending string
// order, so "v9.0.0" comes before "v20.11.1". The system folders follow, then the APPDATA and
// LOCALAPPDATA folders.
TEST(AgentSearch, FolderOrder) {
    char tmpl[] = "/tmp/pavu-home-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path home = tmpl;
    for (const char* v : {"v18.20.0", "v20.11.1", "v9.0.0"}) fs::create_directories(home / ".nvm/versions/node" / v / "bin");
    auto dirs = agentSearchDirs(fakeEnv({{"PATH", "/a::/b:/a"}, {"HOME", home.string()}, {"APPDATA", "/ad"},
                                         {"LOCALAPPDATA", "/la"}}));
    std::vector<std::string> want = {"/a", "/b"};
    for (const char* sub : {".local/bin", ".claude/local", ".bun/bin", ".npm-global/bin", ".cargo/bin",
                            ".opencode/bin", ".kimi-code/bin", ".volta/bin", "bin"})
        want.push_back((home / sub).string());
    for (const char* v : {"v9.0.0", "v20.11.1", "v18.20.0"})
        want.push_back((home / ".nvm/versions/node" / v / "bin").string());
    for (const char* d : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/ad/npm", "/la/Programs",
                          "/la/Microsoft/WinGet/Links"})
        want.push_back(d);
    EXPECT_EQ(dirs, want);
    fs::remove_all(home);
}

// A folder named codex and a codex without execute permission are both passed over, so the later
// folder wins. After chmod, the earlier bin_ copy takes over, and an absent name gives "".
TEST_F(Agents, FindsTheFirstExecutableFile) {
    fs::path later = root_ / "later";
    touch(later / "codex");
    touch(bin_ / "codex", fs::perms(0644));      // not executable
    fs::create_directories(root_ / "dir/codex");  // a folder
    setenv("PATH", ((root_ / "dir").string() + ":" + bin_.string() + ":" + later.string()).c_str(), 1);
    EXPECT_EQ(findAgentExecutable("codex"), (later / "codex").string());
    fs::permissions(bin_ / "codex", fs::perms(0755));
    EXPECT_EQ(findAgentExecutable("codex"), (bin_ / "codex").string());
    EXPECT_EQ(findAgentExecutable("no-such-tool-here"), "");
}

// The PATH in the child environment starts with the current PATH and a ':', so the search folders
// are added after it. The proxy is trimmed and set as both HTTPS_PROXY and HTTP_PROXY. The working
// folder is created under the temp folder.
TEST_F(Agents, ProcessSetUp) {
    touch(bin_ / "agy");
    AgentCmd cmd = buildAgentCmd((bin_ / "agy").string(), {"-p", "x"}, "  127.0.0.1:7890 ");
    EXPECT_EQ(cmd.program.toStdString(), (bin_ / "agy").string());
    EXPECT_EQ(cmd.args, (QStringList{"-p", "x"}));
    EXPECT_TRUE(cmd.env.value("PATH").startsWith(QString::fromStdString(bin_.string() + ":/usr/bin:/bin:")));
    EXPECT_EQ(cmd.env.value("AGY_CLI_DISABLE_AUTO_UPDATE"), "1");
    EXPECT_EQ(cmd.env.value("HTTPS_PROXY"), "127.0.0.1:7890");
    EXPECT_EQ(cmd.env.value("HTTP_PROXY"), "127.0.0.1:7890");
    EXPECT_EQ(cmd.workDir.toStdString(), (fs::temp_directory_path() / "pavu-agent").string());
    EXPECT_TRUE(fs::is_directory(cmd.workDir.toStdString()));

    // Set before the build and unset right after, so an inherited proxy survives a blank proxy
    // argument without leaking into later tests.
    setenv("HTTPS_PROXY", "http://inherited:1", 1);
    touch(bin_ / "codex");
    cmd = buildAgentCmd((bin_ / "codex").string(), {}, " ");
    unsetenv("HTTPS_PROXY");
    EXPECT_FALSE(cmd.env.contains("AGY_CLI_DISABLE_AUTO_UPDATE"));
    EXPECT_EQ(cmd.env.value("HTTPS_PROXY"), "http://inherited:1");  // inherited unchanged
}

TEST_F(Agents, ClaudeRunWithSystemTextAndAwkwardPrompt) {
    install("claude");
    // Quotes, shell and batch metacharacters, backticks and CR/LF must reach the tool byte for
    // byte. The recording below shows that no shell re-parses the argument.
    std::string user = "say \"hi\" & <b>|c</b> ^%PATH% $HOME `id`\nsecond line\r\n  third";
    EXPECT_EQ(runLocalAgent("claude", " sonnet ", "be brief", user, "http://127.0.0.1:7890", ctx), "你好，世界");
    EXPECT_EQ(recordedArgs(),
              (std::vector<std::string>{"-p", user, "--output-format", "json", "--tools", "", "--strict-mcp-config",
                                        "--no-session-persistence", "--system-prompt", "be brief", "--model",
                                        "sonnet"}));
    EXPECT_EQ(trimSpace(readFile(record().string() + ".cwd")), (fs::temp_directory_path() / "pavu-agent").string());
    EXPECT_EQ(readFile(record().string() + ".proxy"), "http://127.0.0.1:7890|http://127.0.0.1:7890");
}

TEST_F(Agents, ClaudeFailures) {
    install("claude");
    setenv("AGENT_MODE", "notlogged", 1);
    EXPECT_EQ(errorOf([] { runLocalAgent("claude", "", "", "u", "", ctx); }),
              "Claude Code 需要先登录：请在终端运行 `claude` 完成后，回到底部点「重新检测」");
    setenv("AGENT_MODE", "empty", 1);
    EXPECT_EQ(errorOf([] { runLocalAgent("claude", "", "", "u", "", ctx); }), "Claude Code 返回了空内容，请重试");
}

TEST_F(Agents, CodexPromptMessagesAndErrors) {
    install("codex");
    // A blank model adds no -m, and the system and user text are joined as "system\n\n---\n\nuser"
    // into one prompt argument.
    EXPECT_EQ(runLocalAgent("codex", "  ", "system", "user", "", ctx), "第一段\n第二段");
    EXPECT_EQ(recordedArgs(), (std::vector<std::string>{"exec", "system\n\n---\n\nuser", "--json", "--sandbox",
                                                        "read-only", "--skip-git-repo-check"}));
    setenv("AGENT_MODE", "error", 1);
    EXPECT_EQ(errorOf([] { runLocalAgent("codex", "", "", "u", "", ctx); }),
              "Codex 调用失败：stream disconnected before completion");
    setenv("AGENT_MODE", "quota", 1);
    EXPECT_EQ(errorOf([] { runLocalAgent("codex", "", "", "u", "", ctx); }),
              "Codex 当前额度或调用频率受限，请稍后再试或切换其他模型");
}

// A custom model name the tool rejects maps to the model-name message, while the default model
// succeeds.
TEST_F(Agents, GeminiReplyAndModelError) {
    install("gemini");
    EXPECT_EQ(runLocalAgent("gemini", "", "", "u", "", ctx), "gem reply");
    setenv("AGENT_MODE", "error", 1);
    EXPECT_EQ(errorOf([] { runLocalAgent("gemini", "gemini-9", "", "u", "", ctx); }),
              "Gemini CLI 找不到指定的模型名称，请清空自定义模型名以使用默认模型");
}

TEST_F(Agents, TimeLimitAndCancellationKillTheTool) {
    install("kimi");
    auto start = std::chrono::steady_clock::now();
    // The seventh argument is the run's time limit. Finishing well under 5 s shows the tool is
    // killed at the limit rather than waited for.
    EXPECT_EQ(errorOf([] { runLocalAgent("kimi", "", "", "u", "", ctx, std::chrono::milliseconds(400)); }),
              "Kimi Code 响应超时，请稍后重试");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // The stop is requested from another thread 300 ms in. The message ends in "context canceled",
    // and canceller is joined before stop goes out of scope.
    std::stop_source stop;
    CallContext call(stop.get_token());
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    start = std::chrono::steady_clock::now();
    std::string msg = errorOf([&] { runLocalAgent("kimi", "", "", "u", "", call); });
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(msg, "Kimi Code 调用失败：context canceled");
}

// The callback receives the whole reply so far, not each new piece, so its second call equals the
// full reply.
TEST_F(Agents, EventLineToolsShowTheReplyWhileWriting) {
    struct Case {
        const char* tool;
        std::string first, second;  // event lines, the second finished a second later
        const char* firstText;
        const char* reply;
    };
    const std::vector<Case> cases = {
        {"codex", R"({"type":"item.completed","item":{"type":"agent_message","text":"第一段"}})",
         R"({"type":"item.completed","item":{"type":"agent_message","text":"第二段"}})", "第一段", "第一段\n第二段"},
        {"opencode", R"({"type":"text","part":{"type":"text","text":"第一张\n\n"}})",
         R"({"type":"text","part":{"type":"text","text":"第二张"}})", "第一张\n\n", "第一张\n\n第二张"},
    };
    using Clock = std::chrono::steady_clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // A reasoning event is not shown; the second event arrives in two parts.
        write(c.tool, "echo '{\"type\":\"item.completed\",\"item\":{\"type\":\"reasoning\",\"text\":\"想\"}}'\n"
                      "printf '%s\\n' '" + c.first + "'\nprintf %s '" + c.second.substr(0, 20) +
                          "'\nsleep 1\nprintf '%s\\n' '" + c.second.substr(20) + "'\n");
        std::vector<std::pair<Clock::time_point, std::string>> seen;
        std::string reply = runLocalAgent(c.tool, "", "", "u", "", ctx, kAgentRunLimit,
                                          [&](const std::string& t) { seen.emplace_back(Clock::now(), t); });
        auto end = Clock::now();
        EXPECT_EQ(reply, c.reply);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].second, c.firstText);
        // The first call came over 700 ms before the run ended, so it fired before the sleep, not
        // when the tool exited.
        EXPECT_GT(end - seen[0].first, std::chrono::milliseconds(700));
        EXPECT_EQ(seen[1].second, c.reply);
    }

    // Cancelling after the first piece ends the tool at once.
    write("codex", "echo '" + cases[0].first + "'\nsleep 30\n");
    std::stop_source stop;
    CallContext call(stop.get_token());
    Clock::time_point cancelled;
    std::string msg = errorOf([&] {
        runLocalAgent("codex", "", "", "u", "", call, kAgentRunLimit, [&](const std::string&) {
            cancelled = Clock::now();
            stop.request_stop();
        });
    });
    EXPECT_EQ(msg, "Codex 调用失败：context canceled");
    EXPECT_LT(Clock::now() - cancelled, std::chrono::milliseconds(500));

    // Tools that print one JSON object at the end are not read piece by piece.
    install("claude");
    // Claude prints one JSON object at the end, so the callback is never called.
    int calls = 0;
    EXPECT_EQ(runLocalAgent("claude", "", "", "u", "", ctx, kAgentRunLimit, [&](const std::string&) { ++calls; }),
              "你好，世界");
    EXPECT_EQ(calls, 0);
}

// Shell lines that print 1 MB lines forever, to standard output or error.
const std::string kFlood = "line=$(head -c 1048576 /dev/zero | tr '\\0' x)\nwhile :; do printf '%s\\n' \"$line\"";

// On Linux ru_maxrss is in kilobytes and is the peak of this whole test process so far, so the
// check also covers earlier tests.
long peakMemoryMB() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss / 1024;
}

// Stdout is capped at 8 MB and stderr at 1 MB. Either cap stops the tool with its own message well
// before the 60 s limit. The 200 MB peak shows the output is not kept whole. That check is skipped
// under address sanitizing, which raises memory use.
TEST_F(Agents, OutputFloodsStopTheToolWithBoundedMemory) {
    struct Case {
        const char* redirect;
        const char* message;
    };
    for (const Case& c : {Case{"", "Kimi Code 的输出超过 8 MB，已停止运行，请重试或换用其他模型"},
                          Case{" >&2", "Kimi Code 的错误输出超过 1 MB，已停止运行，请重试或换用其他模型"}}) {
        write("kimi", kFlood + c.redirect + "; done\n");
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf([] { runLocalAgent("kimi", "", "", "u", "", ctx, std::chrono::seconds(60)); }), c.message);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // Detection probes every tool at each start: a flooding one is cut off, not waited for.
    write("kimi", "case \"$1\" in --version) " + kFlood + "; done ;; esac\n");
    auto start = std::chrono::steady_clock::now();
    Json found = detectLocalAgents(ctx);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    auto kimi = std::find_if(found.begin(), found.end(), [](const Json& a) { return a["kind"] == "kimi"; });
    ASSERT_NE(kimi, found.end());
    EXPECT_EQ((*kimi)["version"], std::string(60, 'x'));
#if !defined(__SANITIZE_ADDRESS__) && !defined(PAVU_SANITIZE)
    EXPECT_LT(peakMemoryMB(), 200);
#endif
}

// One helper stays in the tool's process group. The other moves to a new session with setsid, yet
// still holds the output open. The script waits until both have written their pids, so every
// ending below has helpers to clean up.
TEST_F(Agents, EveryPathEndsTheToolsHelpers) {
    // Helpers in the tool's group and in a session of their own, holding its output open.
    const std::string helpers =
        "sh -c 'echo $$ > \"$AGENT_RECORD.group\"; exec sleep 300' &\n"
        "setsid sh -c 'echo $$ > \"$AGENT_RECORD.session\"; exec sleep 300' &\n"
        "while [ ! -s \"$AGENT_RECORD.group\" ] || [ ! -s \"$AGENT_RECORD.session\" ]; do sleep 0.05; done\n";
    struct Case {
        const char* how;
        const char* tail;
        const char* message;
    };
    for (const Case& c : {Case{"clean exit", "echo done\n", "done"},
                          Case{"time limit", "sleep 30\n", "Kimi Code 响应超时，请稍后重试"},
                          Case{"output flood", "FLOOD", "Kimi Code 的输出超过 8 MB，已停止运行，请重试或换用其他模型"}}) {
        SCOPED_TRACE(c.how);
        fs::remove(record().string() + ".group");
        fs::remove(record().string() + ".session");
        // "FLOOD" is only a marker for the case table; the real tail is kFlood with its loop
        // closed.
        write("kimi", helpers + (c.tail == std::string("FLOOD") ? kFlood + "; done\n" : c.tail));
        std::string got;
        try {
            got = runLocalAgent("kimi", "", "", "u", "", ctx, std::chrono::seconds(2));
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.message);
        for (const char* helper : {".group", ".session"}) {
            // The "0" prefix makes an empty or missing pid file parse as 0, which the ASSERT then
            // reports, instead of stoi throwing.
            pid_t pid = std::stoi("0" + trimSpace(readFile(record().string() + helper)));
            ASSERT_GT(pid, 0) << helper;
            bool gone = false;
            // Polls up to 40 times, 50 ms apart (about 2 s). kill with signal 0 only tests whether
            // the process still exists.
            for (int i = 0; i < 40 && !gone; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
                gone = ::kill(pid, 0) != 0;
            EXPECT_TRUE(gone) << helper;
            // Kills a helper that survived, so its 300 s sleep does not outlive the test.
            if (!gone) ::kill(pid, SIGKILL);
        }
    }
}

TEST_F(Agents, UnknownAndMissingTools) {
    EXPECT_EQ(errorOf([] { runLocalAgent("cursor", "", "", "u", "", ctx); }), "未知的本机 AI 工具：cursor");
    // Only the test's own folders are searched, whatever this machine has installed.
    setenv("PATH", bin_.c_str(), 1);
    setenv("PAVU_AGENT_SYSTEM_DIRS", "", 1);
    EXPECT_EQ(errorOf([] { runLocalAgent("opencode", "", "", "u", "", ctx); }), "未在本机找到 OpenCode，请先安装或选择其他 AI 模型");
    std::ofstream(bin_ / "opencode") << "#!/bin/sh\n";
    // owner_all is 0700, so an owner-only executable bit is enough to be found.
    fs::permissions(bin_ / "opencode", fs::perms::owner_all);
    EXPECT_EQ(findAgentExecutable("opencode"), (bin_ / "opencode").string());
}

// Tools are installed in reverse order, yet detection reports them in table order: claude, then
// codex, then kimi.
TEST_F(Agents, DetectionProbesInTableOrder) {
    install("kimi");
    install("codex");
    install("claude");
    fs::create_directories(root_ / "codex-home");
    std::ofstream(root_ / "codex-home/auth.json") << "{}";
    // An auth.json in CODEX_HOME makes codex's login "ready". Once the variable is unset, it
    // becomes "needsLogin".
    setenv("CODEX_HOME", (root_ / "codex-home").c_str(), 1);

    Json found = detectLocalAgents(ctx);
    std::vector<std::string> kinds;
    for (const auto& a : found) kinds.push_back(a["kind"]);
    // Tools installed on this machine may be found too; ours come first on PATH.
    auto pos = [&](const char* k) { return std::find(kinds.begin(), kinds.end(), k) - kinds.begin(); };
    ASSERT_LT(pos("claude"), pos("codex"));
    ASSERT_LT(pos("codex"), pos("kimi"));
    ASSERT_LT(pos("kimi"), static_cast<long>(kinds.size()));

    const Json& claude = found[pos("claude")];
    EXPECT_EQ(claude, Json::parse(R"({"kind":"claude","name":"Claude Code","vendor":"Anthropic","path":")" +
                                  (bin_ / "claude").string() + R"j(","version":"2.1.0 (Claude Code)",
        "login":"needsLogin","loginCmd":"claude","plan":"Claude 订阅（Pro / Max）",
        "installUrl":"https://docs.anthropic.com/en/docs/claude-code/setup","models":["sonnet","opus","haiku"]})j"));
    const Json& codex = found[pos("codex")];
    EXPECT_EQ(codex["login"], "ready");
    // "codex-cli " plus 50 x's is 60 characters, the same cut as the version in the flood test.
    EXPECT_EQ(codex["version"], "codex-cli " + std::string(50, 'x'));
    EXPECT_FALSE(codex.contains("models"));
    EXPECT_EQ(found[pos("kimi")]["login"], "unknown");  // no credentials file

    unsetenv("CODEX_HOME");
    found = detectLocalAgents(ctx);
    for (const auto& a : found)
        if (a["kind"] == "codex") EXPECT_EQ(a["login"], "needsLogin");
}

// Batch handling is chosen by the file's extension and content, so it runs on any platform. An npm
// shim that names a script under node_modules is run as node on that script. The args are the
// script path, "exec" and the prompt, and the prompt's line break stays intact.
TEST_F(Agents, BatchScriptsStartWithoutLosingArguments) {
    // An npm shim runs Node on the tool's script directly: line breaks survive.
    fs::path npm = root_ / "npm";
    fs::create_directories(npm / "node_modules/@openai/codex/bin");
    std::ofstream(npm / "node_modules/@openai/codex/bin/codex.js") << "";
    std::ofstream(npm / "codex.cmd") << "@ECHO off\r\nendLocal & goto #_undefined_# 2>NUL || title %COMSPEC% & "
                                        "\"%_prog%\"  \"%dp0%\\node_modules\\@openai\\codex\\bin\\codex.js\" %*\r\n";
    touch(bin_ / "node");
    std::string prompt = "line one\n\"two\" & three";
    AgentCmd cmd = buildAgentCmd((npm / "codex.cmd").string(), {"exec", prompt}, "");
    EXPECT_EQ(cmd.program.toStdString(), (bin_ / "node").string());
    ASSERT_EQ(cmd.args.size(), 3);
    EXPECT_TRUE(cmd.args[0].endsWith("codex.js"));
    EXPECT_EQ(cmd.args[2].toStdString(), prompt);
    EXPECT_TRUE(cmd.nativeArgs.isEmpty());

    // Any other batch script goes through cmd with every argument quoted for it.
    std::ofstream(root_ / "tool.BAT") << "@echo off\r\nsomething.exe %*\r\n";
    cmd = buildAgentCmd((root_ / "tool.BAT").string(), {"a & b"}, "");
    EXPECT_EQ(cmd.program, "cmd.exe");
    EXPECT_TRUE(cmd.args.isEmpty());
    EXPECT_EQ(cmd.nativeArgs.toStdString(), "/d /v:off /s /c \"\"" + (root_ / "tool.BAT").string() + "\" \"a & b\"\"");
    EXPECT_NE(errorOf([&] { buildAgentCmd((root_ / "tool.BAT").string(), {"two\nlines"}, ""); }), "<no error>");
}
