// pavu.com, the console companion, in front of a stand-in for the windowed pavu.exe, both
// copied into a program folder with a non-ASCII name (run under Wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/command_tail.h"
#include "platform/command_line.h"
#include "platform/win_text.h"
#include "windows_test_programs.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

// Exit status and all bytes the companion wrote to standard output and standard error, as
// collected by run.
struct Finished {
    DWORD status = 0;
    std::string out, err;
};

// Each test gets a fresh folder whose path holds non-ASCII characters and a space, with the
// console build copied in as pavu.com beside the windowed program copied in as pavu.exe.
class ConsoleCompanion : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / L"程序" / L"Pavu 工作室";
        // The parent is removed first so leftovers of an earlier run cannot change a result;
        // TearDown removes the same parent.
        fs::remove_all(folder_.parent_path());
        freshFolder(folder_);
        fs::copy_file(builtProgram(PAVU_CONSOLE), folder_ / L"pavu.com");
        fs::copy_file(builtProgram(PAVU_STAND_IN), folder_ / L"pavu.exe");
    }
    void TearDown() override { removeFolder(folder_.parent_path()); }

    // Quoted because the folder path contains a space; run appends arguments directly, so each
    // argument string starts with its own space.
    std::wstring companion() const { return L"\"" + (folder_ / L"pavu.com").wstring() + L"\""; }

    // Starts the companion with `arguments` as typed after its name, standard input holding
    // `input`; `started` sees it running before its output is read.
    Finished run(const std::wstring& arguments, const std::string& input,
            const std::function<void(const PROCESS_INFORMATION&, HANDLE out)>& started = {}) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
        EXPECT_TRUE(CreatePipe(&inRead, &inWrite, &inherit, 0) && CreatePipe(&outRead, &outWrite, &inherit, 0) &&
                    CreatePipe(&errRead, &errWrite, &inherit, 0));
        // Our ends are kept out of the child; otherwise it would hold a copy of inWrite and never
        // see the end of its input.
        for (HANDLE own : {inWrite, outRead, errRead}) SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si = standardHandles(inRead, outWrite, errWrite);
        PROCESS_INFORMATION pi{};
        std::wstring line = companion() + arguments;
        Finished r;
        BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        // The child's ends are closed here whether or not it started, because drain reaches end of
        // file only once every write end of a pipe is closed.
        for (HANDLE theirs : {inRead, outWrite, errWrite}) CloseHandle(theirs);
        EXPECT_TRUE(ok) << GetLastError();
        if (!ok) return r;
        DWORD written;
        // The whole input is written and the write end closed, so the child reads exactly this and
        // then end of file.
        WriteFile(inWrite, input.data(), DWORD(input.size()), &written, nullptr);
        CloseHandle(inWrite);
        // Runs before any output is read, so the callback can read the first line itself or wait
        // on the process.
        if (started) started(pi, outRead);
        std::string err;
        // Standard error is drained on its own thread so a child blocked writing one pipe cannot
        // stall the read of the other.
        std::thread errors([&] { err = drain(errRead); });
        r.out = drain(outRead);
        errors.join();
        r.err = err;
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
        GetExitCodeProcess(pi.hProcess, &r.status);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return r;
    }

    fs::path folder_;
};

}  // namespace

// Everything after the program name and the blanks that follow it is kept as typed; with "C:\a
// b\pavu".com the quote ends mid-name, the name runs on to the tab, and only --serve remains.
TEST(CommandTail, IsWhatFollowsTheProgramNameAsTyped) {
    struct Case {
        const wchar_t* line;
        const wchar_t* tail;
    };
    for (const Case& c : {Case{L"pavu.com", L""}, Case{L"pavu", L""}, Case{L"pavu  ", L""},
                          Case{L"pavu render  a.md", L"render  a.md"},
                          Case{L"\"C:\\程序\\Pavu 工作室\\pavu.com\" render \"a b.md\"", L"render \"a b.md\""},
                          Case{L"\"C:\\a b\\pavu\".com \t--serve", L"--serve"},
                          Case{L"C:\\x\\pavu.com \"\" \\\"q\\\"", L"\"\" \\\"q\\\""}}) {
        EXPECT_EQ(commandTail(c.line), c.tail) << narrow(c.line);
    }
}

// The first argument is dropped and each other one converted to UTF-8, keeping empty arguments and
// characters outside the basic plane such as the emoji.
TEST(ProgramArguments, WideArgumentsArriveAsUTF8) {
    std::vector<std::wstring> wide = {L"pavu.exe", L"render", L"海报 草稿.md", L"--out=C:\\程序\\Pavu 工作室", L"",
                                      L"say \"hi\"", L"emoji 😀"};
    std::vector<wchar_t*> argv;
    for (auto& w : wide) argv.push_back(w.data());
    EXPECT_EQ(utf8Arguments(int(argv.size()), argv.data()),
              (std::vector<std::string>{"render", "海报 草稿.md", "--out=C:\\程序\\Pavu 工作室", "", "say \"hi\"",
                                        "emoji 😀"}));
}

TEST_F(ConsoleCompanion, PassesArgumentsInputOutputAndStatusThrough) {
    // Each output line is byte count and argument: 海报 草稿.md is two 6-byte words, a space and .md,
    // so 16; a\\\\b reaches the program as a\\b, 4 bytes, since backslashes not before a quote
    // stay literal.
    Finished r = run(L" render \"海报 草稿.md\" --out=\"C:\\程序\\Pavu 工作室\" \"\" \"say \\\"hi\\\"\" a\\\\b", "第一行\n二\n");
    EXPECT_EQ(r.status, 3u);
    EXPECT_EQ(r.out,
              "6:render\n16:海报 草稿.md\n30:--out=C:\\程序\\Pavu 工作室\n0:\n8:say \"hi\"\n4:a\\\\b\n"
              "stdin:第一行\n二\n");
    EXPECT_NE(r.err.find("to standard error"), std::string::npos) << r.err;
}

TEST_F(ConsoleCompanion, WithoutArgumentsStartsTheStudioAndReturnsAtOnce) {
    // Set in this process so programs started with the inherited environment can create the mark
    // file.
    const fs::path mark = folder_ / L"started";
    SetEnvironmentVariableW(L"PAVU_STAND_IN_MARK", mark.c_str());
    auto begin = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration exited{};
    // Waits for the companion to exit before its output is read, timing that exit.
    Finished r = run(L"", "", [&](const PROCESS_INFORMATION& pi, HANDLE) {
        WaitForSingleObject(pi.hProcess, 30000);
        exited = std::chrono::steady_clock::now() - begin;
    });
    auto closed = std::chrono::steady_clock::now() - begin;
    SetEnvironmentVariableW(L"PAVU_STAND_IN_MARK", nullptr);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.out, "");
    // The stand-in stays five seconds; the companion neither waits nor hands it the pipes.
    EXPECT_LT(exited, std::chrono::seconds(3));
    EXPECT_LT(closed, std::chrono::seconds(3));
    // Polls up to 100 times 50 ms, five seconds, for the mark.
    for (int i = 0; i < 100 && !fs::exists(mark); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(mark));
    // Waits out the started program's stay before TearDown removes its folder.
    std::this_thread::sleep_for(std::chrono::seconds(5));
}

TEST_F(ConsoleCompanion, EndingTheCompanionEndsTheProgram) {
    bool childEnded = false;
    Finished r = run(L" --wait", "", [&](const PROCESS_INFORMATION& pi, HANDLE out) {
        std::string line = readLine(out);
        // The first output line is a process id; the leading 0 makes an empty line parse as 0
        // instead of throwing.
        HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, DWORD(std::stoul("0" + line)));
        ASSERT_NE(child, nullptr) << line;
        // What Ctrl+C or a closed terminal does to the companion.
        TerminateProcess(pi.hProcess, STATUS_CONTROL_C_EXIT);
        childEnded = WaitForSingleObject(child, 10000) == WAIT_OBJECT_0;
        // Killed here so the program never outlives the test.
        if (!childEnded) TerminateProcess(child, 1);
        CloseHandle(child);
    });
    EXPECT_TRUE(childEnded) << "the program outlived the companion";
    EXPECT_EQ(r.status, DWORD(STATUS_CONTROL_C_EXIT));
}

TEST_F(ConsoleCompanion, MissingProgramIsAnError) {
    // Without pavu.exe the companion exits with 1 and names the non-ASCII folder on standard
    // error.
    fs::remove(folder_ / L"pavu.exe");
    Finished r = run(L" render x.md", "");
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.err.find("pavu: cannot start "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Pavu 工作室"), std::string::npos) << r.err;
}
