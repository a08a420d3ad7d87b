// Batch scripts and npm command shims started through the real cmd.exe with the command
// line the agent runner hands to CreateProcess (run under Wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/agent_quote.h"
#include "platform/process_tree.h"
#include "platform/win_text.h"
#include "windows_test_env.h"
#include "windows_test_programs.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

fs::path probePath() { return builtProgram(PAVU_WIN_PROBE); }

static_assert(kAgentProcessFlags == CREATE_NO_WINDOW);

// Runs `commandLine` with `flags` (by default those of agent processes) and returns its
// standard output.
std::string run(const std::string& commandLine, DWORD flags = kAgentProcessFlags) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "<no pipe>";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = standardHandles(INVALID_HANDLE_VALUE, writeEnd, writeEnd);
    PROCESS_INFORMATION pi{};
    std::wstring line = widen(commandLine);
    BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags | CREATE_UNICODE_ENVIRONMENT,
                                  nullptr, nullptr, &si, &pi);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return "<not started: " + std::to_string(GetLastError()) + ">";
    }
    std::string out = drain(readEnd);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return out;
}

// The probe's report: one "<bytes>:<argument>" line per argument.
std::vector<std::string> parseProbe(const std::string& out) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < out.size()) {
        size_t colon = out.find(':', i);
        if (colon == std::string::npos) break;
        size_t len = std::stoul(out.substr(i, colon - i));
        args.push_back(out.substr(colon + 1, len));
        i = colon + 1 + len;
        while (i < out.size() && (out[i] == '\r' || out[i] == '\n')) ++i;
    }
    return args;
}

void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Arguments that cmd would otherwise split, redirect, pipe, expand or escape.
const std::vector<std::string> kHardArguments = {
    "plain", "two words", "say \"hi\"", "\"", "trailing\\", "back\\\\\"slash\\", "a&b", "a && b", "a|b", "<in",
    "out>", ">>", "^caret^^", "%PATH%", "100%", "%%", "%~dp0", "(paren)", ")", "!bang!", "", "semi;colon,comma=eq",
    "tab\there", "中文 提示"};

// Wine's cmd expands % again in what %* and %1 insert into a batch line; Windows' does
// not. Under Wine the batch cases leave out arguments with %, which the direct cmd test
// still carries.

std::vector<std::string> forBatchScripts(const std::vector<std::string>& args) {
    if (!underWine()) return args;
    std::vector<std::string> out;
    for (const auto& a : args)
        if (a.find('%') == std::string::npos) out.push_back(a);
    return out;
}

// The .cmd file npm writes for a Node tool: today's form, and the older one.
const std::string kNpmShim =
    "@ECHO off\r\nGOTO start\r\n:find_dp0\r\nSET dp0=%~dp0\r\nEXIT /b\r\n:start\r\nSETLOCAL\r\nCALL :find_dp0\r\n\r\n"
    "IF EXIST \"%dp0%\\node.exe\" (\r\n  SET \"_prog=%dp0%\\node.exe\"\r\n) ELSE (\r\n  SET \"_prog=node\"\r\n"
    "  SET PATHEXT=%PATHEXT:;.JS;=;%\r\n)\r\n\r\n"
    "endLocal & goto #_undefined_# 2>NUL || title %COMSPEC% & \"%_prog%\"  "
    "\"%dp0%\\node_modules\\@openai\\codex\\bin\\codex.js\" %*\r\n";
const std::string kOlderNpmShim =
    "@ECHO off\r\n@IF EXIST \"%~dp0\\node.exe\" (\r\n  \"%~dp0\\node.exe\"  \"%~dp0\\node_modules\\@openai\\codex\\bin\\codex.js\" %*\r\n"
    ") ELSE (\r\n  @SETLOCAL\r\n  @SET PATHEXT=%PATHEXT:;.JS;=;%\r\n"
    "  node  \"%~dp0\\node_modules\\@openai\\codex\\bin\\codex.js\" %*\r\n)\r\n";

class CmdScripts : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / L"pavu tools (x86) & co";
        freshFolder(dir_);
        fs::copy_file(probePath(), dir_ / "probe.exe");
    }
    void TearDown() override { removeFolder(dir_); }

    std::vector<std::string> runScript(const fs::path& script, const std::vector<std::string>& args) {
        auto line = cmdScriptArguments(narrow(script.wstring()), args);
        if (!line) return {"<refused>"};
        auto got = parseProbe(run("cmd.exe " + *line));
        // Now and then, on a busy machine, Wine's cmd ends without the probe having printed
        // anything. A wrong split still prints what the probe got, so one more try hides no fault.
        if (got.empty() && underWine()) got = parseProbe(run("cmd.exe " + *line));
        return got;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(CmdScripts, CommandLineOfCmdCarriesEveryArgumentUnchanged) {
    EXPECT_EQ(runScript(dir_ / "probe.exe", kHardArguments), kHardArguments);
    for (const auto& arg : kHardArguments) EXPECT_EQ(runScript(dir_ / "probe.exe", {arg}), std::vector{arg});
}

TEST_F(CmdScripts, BatchScriptsReceiveEveryArgumentUnchanged) {
    const auto args = forBatchScripts(kHardArguments);
    for (const char* name : {"tool.cmd", "tool.bat"}) {
        SCOPED_TRACE(name);
        writeText(dir_ / name, "@echo off\r\n\"%~dp0probe.exe\" %*\r\n");
        EXPECT_EQ(runScript(dir_ / name, args), args);
        for (const auto& arg : args) EXPECT_EQ(runScript(dir_ / name, {arg}), std::vector{arg});
    }
}

TEST_F(CmdScripts, NpmShimNamesItsScriptAndPassesEveryArgumentAfterIt) {
    // node.exe beside the shim answers as the probe.
    writeText(dir_ / "node_modules" / "@openai" / "codex" / "bin" / "codex.js", "");
    fs::copy_file(dir_ / "probe.exe", dir_ / "node.exe");
    const auto args = forBatchScripts(kHardArguments);
    for (const std::string* shim : {&kNpmShim, &kOlderNpmShim}) {
        SCOPED_TRACE(shim == &kNpmShim ? "current shim" : "older shim");
        EXPECT_EQ(npmShimScript(*shim), "node_modules\\@openai\\codex\\bin\\codex.js");
        // Wine's cmd stops at the jump to a missing label that today's shim uses.
        if (shim == &kNpmShim && underWine()) continue;
        writeText(dir_ / "codex.cmd", *shim);
        auto got = runScript(dir_ / "codex.cmd", args);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(fs::equivalent(fs::path(widen(got[0])), dir_ / "node_modules\\@openai\\codex\\bin\\codex.js"));
        EXPECT_EQ(std::vector(got.begin() + 1, got.end()), args);
    }
}

TEST_F(CmdScripts, LineBreaksAreRefusedRatherThanCut) {
    writeText(dir_ / "tool.cmd", "@\"%~dp0probe.exe\" %*\r\n");
    for (std::string arg : {"line one\nline two", "a\r\nb", "\n"})
        EXPECT_EQ(runScript(dir_ / "tool.cmd", {"ok", arg}), std::vector<std::string>{"<refused>"});
}

TEST(AgentProcesses, StartedWithoutAConsoleWindow) {
    // Like the studio, the starting program has no console: a console program started
    // plainly would get a console window of its own.
    FreeConsole();
    const std::string probe = "\"" + narrow(probePath().wstring()) + "\" --console";
    EXPECT_EQ(run(probe, 0), "console-window=1\r\n");
    EXPECT_EQ(run(probe), "console-window=0\r\n");
}

// A tool started suspended into a job, as the agent runner does, and a helper it starts:
// ending the job, or dropping it, ends both.
TEST(AgentProcesses, TheJobEndsTheToolAndItsHelpers) {
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "job dropped" : "job ended");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd, writeEnd;
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si = standardHandles(INVALID_HANDLE_VALUE, writeEnd, writeEnd);
        PROCESS_INFORMATION pi{};
        std::wstring line = L"\"" + probePath().wstring() + L"\" --helper";
        auto job = std::make_unique<ProcessJob>();
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                   kAgentProcessFlags | CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
        CloseHandle(writeEnd);
        ASSERT_TRUE(job->adopt(pi.hProcess, pi.hThread));
        std::string out = readLine(readEnd);
        DWORD helperId = std::stoul("0" + out);
        HANDLE helper = OpenProcess(SYNCHRONIZE, FALSE, helperId);
        ASSERT_NE(helper, nullptr) << out;
        if (drop)
            job.reset();
        else
            job->end();
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(helper, 10000), WAIT_OBJECT_0);
        CloseHandle(helper);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        CloseHandle(readEnd);
    }
}
