#include <gtest/gtest.h>

#include "platform/agent_quote.h"

using namespace pavu;

namespace {

// The C runtime's command-line splitting (the rules Node and most Windows programs use).
std::vector<std::string> splitLikeCRT(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size()) {
            size_t n = 0;
            while (i < line.size() && line[i] == '\\') ++n, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(n / 2, '\\');
                if (n % 2) {
                    arg += '"';
                    ++i;
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';  // "" inside quotes is one quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            arg.append(n, '\\');
            if (i >= line.size() || (!quoted && (line[i] == ' ' || line[i] == '\t'))) break;
            arg += line[i++];
        }
        args.push_back(arg);
    }
    return args;
}

// What cmd does to the text after /s /c: strips the outer quotes, and the characters it
// would act on must all be inside quotes. Returns the text after its % expansion.
std::string throughCmd(const std::string& cmdArgs) {
    const std::string prefix = "/d /v:off /s /c \"";
    EXPECT_TRUE(cmdArgs.starts_with(prefix)) << cmdArgs;
    EXPECT_EQ(cmdArgs.back(), '"');
    std::string line = cmdArgs.substr(prefix.size(), cmdArgs.size() - prefix.size() - 1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (std::string("&|<>^()").find(c) != std::string::npos)
            EXPECT_TRUE(quoted) << "cmd would act on " << c << " in " << line;
    }
    EXPECT_FALSE(quoted) << line;
    std::string expanded;
    for (size_t i = 0; i < line.size();) {
        if (line.compare(i, 8, "%%cd:~,%") == 0) {
            expanded += '%';
            i += 8;
        } else {
            EXPECT_NE(line[i], '%') << "bare % in " << line;
            expanded += line[i++];
        }
    }
    return expanded;
}

}  // namespace

TEST(CmdQuoting, EveryArgumentArrivesUnchanged) {
    std::string script = R"(C:\Users\me\AppData\Roaming\npm\codex.cmd)";
    std::vector<std::string> args = {"exec",
                                     "say \"hi\" & go | x > y < z ^ (a) %PATH% !x!",
                                     "",
                                     R"(ends with \)",
                                     R"(back\"slash \\"two)",
                                     R"("")",
                                     "tab\there",
                                     "中文 “引号”"};
    auto line = cmdScriptArguments(script, args);
    ASSERT_TRUE(line);
    std::vector<std::string> want = {script};
    want.insert(want.end(), args.begin(), args.end());
    EXPECT_EQ(splitLikeCRT(throughCmd(*line)), want);
}

TEST(CmdQuoting, ExactForms) {
    EXPECT_EQ(quoteCmdArgument(""), "\"\"");
    EXPECT_EQ(quoteCmdArgument("a b"), "\"a b\"");
    EXPECT_EQ(quoteCmdArgument("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(quoteCmdArgument("50%"), "\"50%%cd:~,%\"");
    EXPECT_EQ(quoteCmdArgument(R"(dir\)"), R"("dir\\")");
    // Line breaks end a cmd command line wherever they stand.
    EXPECT_EQ(quoteCmdArgument("a\nb"), std::nullopt);
    EXPECT_EQ(cmdScriptArguments("x.cmd", {"ok", "two\r\nlines"}), std::nullopt);
}

TEST(NpmShim, FindsTheScriptItRuns) {
    const std::string modern = "@ECHO off\r\nGOTO start\r\n:find_dp0\r\nSET dp0=%~dp0\r\nEXIT /b\r\n:start\r\n"
                               "SETLOCAL\r\nCALL :find_dp0\r\n\r\nIF EXIST \"%dp0%\\node.exe\" (\r\n"
                               "  SET \"_prog=%dp0%\\node.exe\"\r\n) ELSE (\r\n  SET \"_prog=node\"\r\n"
                               "  SET PATHEXT=%PATHEXT:;.JS;=;%\r\n)\r\n\r\nendLocal & goto #_undefined_# 2>NUL || "
                               "title %COMSPEC% & \"%_prog%\"  \"%dp0%\\node_modules\\@openai\\codex\\bin\\codex.js\" %*\r\n";
    EXPECT_EQ(npmShimScript(modern), R"(node_modules\@openai\codex\bin\codex.js)");
    const std::string old = "@IF EXIST \"%~dp0\\node.exe\" (\r\n  \"%~dp0\\node.exe\"  "
                            "\"%~dp0\\node_modules\\@google\\gemini-cli\\dist\\index.js\" %*\r\n) ELSE (\r\n"
                            "  node  \"%~dp0\\node_modules\\@google\\gemini-cli\\dist\\index.js\" %*\r\n)";
    EXPECT_EQ(npmShimScript(old), R"(node_modules\@google\gemini-cli\dist\index.js)");
    EXPECT_EQ(npmShimScript("@echo off\r\npython \"%~dp0\\tool.py\" %*\r\n"), std::nullopt);
    EXPECT_EQ(npmShimScript("node \"%dp0%\\..\\..\\evil.js\" %*"), std::nullopt);
}
