/*
 * Tests the MCP host in three layers: McpProtocol turns one JSON-RPC text line into a reply, a
 * tool call to hand on, a cancel, or nothing; readMcpLine cuts the input stream into lines with a
 * length cap; and McpSession queues submitted tool calls and hands them to the page through the
 * "Studio."-prefixed methods of its MethodTable. The session fixture plays the page: it pulls a
 * job with RenderJob, reports warnings and cards, then a finish, answer or failure. It reads back
 * what the session sent through its callback. Sent messages are kept under a mutex because a page
 * call can run on another thread, as in the last test.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <thread>

#include "app/mcp_protocol.h"
#include "app/mcp_session.h"
#include "app/mcp_tools.h"
#include "test_files.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

// The message is dumped to text so it goes through the same parsing as a real input line. Any
// result other than a Reply (a tool call, a cancel or nothing) comes back as a null Json, so tests
// can compare replies directly.
Json handle(McpProtocol& p, const Json& message) {
    McpRequest r = p.handle(message.dump());
    return r.kind == McpRequest::Kind::Reply ? r.reply : Json();
}

// The version is sent as given, so passing nullptr produces a request whose protocolVersion is
// JSON null.
Json initialize(McpProtocol& p, const Json& version) {
    return handle(p, {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                      {"params", {{"protocolVersion", version}, {"capabilities", Json::object()},
                                  {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}});
}

}  // namespace

// Each case builds a fresh protocol, because the revision chosen at initialize is kept on the
// object and decides whether tools/list includes output schemas.
TEST(McpProtocol, AnswersTheRequestedRevisionWhenSpokenElseTheNewest) {
    struct Case {
        Json requested;
        std::string answered;
        bool structured;
    };
    // Traced: "2025-03-26" is answered as itself but with structured false, so none of its tools
    // carries an outputSchema; "2099-01-01" is not spoken, so the answer falls back to
    // "2025-11-25" with structured true, and null does the same.
    for (const Case& c : std::vector<Case>{{"2025-11-25", "2025-11-25", true},
                                           {"2025-06-18", "2025-06-18", true},
                                           {"2025-03-26", "2025-03-26", false},
                                           {"2024-11-05", "2024-11-05", false},
                                           {"2099-01-01", "2025-11-25", true},
                                           {nullptr, "2025-11-25", true}}) {
        McpProtocol p(mcpTools(), "1.0");
        Json r = initialize(p, c.requested);
        EXPECT_EQ(r["result"]["protocolVersion"], c.answered) << c.requested;
        EXPECT_TRUE(r["result"]["capabilities"].contains("tools"));
        // Output schemas only for clients that know structured results.
        Json tools = handle(p, {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}})["result"]["tools"];
        // Exactly three tools are listed, and every one is checked for the schema.
        ASSERT_EQ(tools.size(), 3u);
        for (const auto& t : tools) EXPECT_EQ(t.contains("outputSchema"), c.structured) << c.requested << t["name"];
        EXPECT_EQ(p.structured(), c.structured);
    }
}

TEST(McpProtocol, AnswersBadMessagesWithJsonRpcErrorsAndHandsOnCallsAndCancels) {
    McpProtocol p(mcpTools(), "1.0");
    struct Case {
        std::string line;
        Json id;
        int code;
    };
    // Parse errors (-32700) carry a null id. A message without "jsonrpc":"2.0", or with an object
    // as id, is -32600 with a null id, since that id cannot be echoed. An unknown method (-32601)
    // keeps the id. A tools/call naming an unknown tool, or passing an array as arguments, gives
    // -32602.
    for (const Case& c : std::vector<Case>{
             {"{not json", nullptr, -32700},
             {std::string(200, '[') + std::string(200, ']'), nullptr, -32700},  // nested past the reader's limit
             {R"({"id":1,"method":"ping"})", nullptr, -32600},
             {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", nullptr, -32600},
             {R"({"jsonrpc":"2.0","id":7,"method":"resources/list"})", 7, -32601},
             {R"({"jsonrpc":"2.0","id":"x","method":"tools/call","params":{"name":"paint"}})", "x", -32602},
             {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"list_styles","arguments":[1]}})", 8, -32602},
         }) {
        McpRequest r = p.handle(c.line);
        ASSERT_EQ(r.kind, McpRequest::Kind::Reply) << c.line;
        EXPECT_EQ(r.reply["id"], c.id) << c.line;
        EXPECT_EQ(r.reply["error"]["code"], c.code) << c.line;
    }
    // A ping is answered at once with an empty result object.
    EXPECT_EQ(handle(p, {{"jsonrpc", "2.0"}, {"id", 3}, {"method", "ping"}}), Json::parse(R"({"jsonrpc":"2.0","id":3,"result":{}})"));
    // A notification has no id, so there is nothing to answer and the kind is None.
    EXPECT_EQ(p.handle(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").kind, McpRequest::Kind::None);

    // A valid tools/call is not answered by the protocol; it is handed on as ToolCall carrying the
    // id, the tool name and the arguments, for the session to run.
    McpRequest call = p.handle(R"({"jsonrpc":"2.0","id":"c1","method":"tools/call","params":{"name":"render_cards","arguments":{"text":"a"}}})");
    EXPECT_EQ(call.kind, McpRequest::Kind::ToolCall);
    EXPECT_EQ(call.id, "c1");
    EXPECT_EQ(call.tool, "render_cards");
    EXPECT_EQ(call.arguments["text"], "a");
    // The cancel notification yields Cancel with params.requestId as its id, so the session can
    // find the matching call.
    McpRequest cancel = p.handle(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"c1","reason":"x"}})");
    EXPECT_EQ(cancel.kind, McpRequest::Kind::Cancel);
    EXPECT_EQ(cancel.id, "c1");
}

// The \r before \n is stripped from the first line. The 50-character line exceeds the cap of 20,
// reports TooLong, and is consumed, so the next read returns the following line. A last line with
// no newline still counts, and only then does End come.
TEST(McpProtocol, ReadsOneMessagePerLineAndDropsOverlongLines) {
    std::istringstream in("{\"a\":1}\r\n" + std::string(50, 'x') + "\n{\"b\":2}\nlast");
    std::string line;
    EXPECT_EQ(readMcpLine(in, line, 20), LineRead::Line);
    EXPECT_EQ(line, "{\"a\":1}");
    EXPECT_EQ(readMcpLine(in, line, 20), LineRead::TooLong);
    EXPECT_EQ(readMcpLine(in, line, 20), LineRead::Line);
    EXPECT_EQ(line, "{\"b\":2}");
    EXPECT_EQ(readMcpLine(in, line, 20), LineRead::Line);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(readMcpLine(in, line, 20), LineRead::End);
}

// The session driven as the render page drives it.
class McpSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random seed and the test name keep runs and tests from sharing a folder; anything
        // left over from an earlier run is removed first.
        dir = fs::temp_directory_path() / ("pavu-mcp-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void start(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        // The session gets a send callback that records every message, a provider of the default
        // export folder under dir, the time limit per call, and a last callback that always
        // returns true. The 60 s default keeps timing out of the tests that do not test it.
        session = std::make_unique<McpSession>(
            [this](const Json& m) {
                std::lock_guard lock(mu);
                sent.push_back(m);
            },
            [this] { return (dir / "exports").string(); }, limit, [] { return true; });
        // The method table is copied out so page() can call the session exactly as the page would,
        // by name.
        methods = session->methods();
    }
    CallOutcome page(const std::string& method, const Json& args) {
        // Every page call gets a fresh context on the fixture's stop token, so stop.request_stop()
        // releases a call that is waiting.
        CallContext ctx(stop.get_token());
        return methods.invoke("Studio." + method, args, ctx);
    }
    Json nextJob() {
        // RenderJob with no arguments hands out the next job for the page to run; on failure the
        // test fails but the (empty) result is still returned.
        CallOutcome out = page("RenderJob", Json::array());
        EXPECT_TRUE(out.ok) << out.error;
        return out.result;
    }
    Json card(const Json& job, const std::string& name, bool truncated = false) {
        // The card data is the base64 of "image bytes of <name>", so a written file's content and
        // byte count can be checked against that plain text. truncated marks a card whose content
        // did not fit.
        std::string data = QByteArray("image bytes of " + QByteArray::fromStdString(name)).toBase64().toStdString();
        return Json::array({{{"job", job}, {"name", name}, {"data", data}, {"width", 1080}, {"height", 1440},
                             {"truncated", truncated}, {"fontSize", 48}}});
    }
    std::vector<Json> answers() {
        std::lock_guard lock(mu);
        return sent;
    }
    std::vector<std::string> entries(const fs::path& p) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(p)) names.push_back(e.path().filename().string());
        // Sorted so comparisons do not depend on directory iteration order.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    std::stop_source stop;
    std::unique_ptr<McpSession> session;
    MethodTable methods;
    std::mutex mu;
    std::vector<Json> sent;
};

// Traced: the job passed to the page lacks the folder argument, which stays with the session. A
// warning and two cards produce no answer; only RenderFinish does. Its folder "deck" is joined
// under the call's folder, giving dir/out/deck, and the preview becomes the second content item as
// an image.
TEST_F(McpSessionTest, PublishesADeckAndAnswersWithItsFilesAndPreview) {
    start();
    session->submit(5, "render_cards", {{"text", "a\n===\nb"}, {"theme", "klein"}, {"folder", (dir / "out").string()}});
    Json job = nextJob();
    EXPECT_EQ(job["tool"], "render_cards");
    EXPECT_EQ(job["args"], Json({{"text", "a\n===\nb"}, {"theme", "klein"}}));
    ASSERT_TRUE(page("RenderWarning", {"font x could not be loaded", job["id"]}).ok);
    ASSERT_TRUE(page("RenderCard", card(job["id"], "01-a.png")).ok);
    ASSERT_TRUE(page("RenderCard", card(job["id"], "02-b.png")).ok);
    EXPECT_TRUE(answers().empty());
    ASSERT_TRUE(page("RenderFinish", Json::array({{{"job", job["id"]}, {"folder", "deck"},
                                                   {"preview", {{"mimeType", "image/jpeg"}, {"data", "AAAA"}}}}})).ok);
    ASSERT_EQ(answers().size(), 1u);
    Json r = answers()[0];
    EXPECT_EQ(r["id"], 5);
    Json value = r["result"]["structuredContent"];
    EXPECT_EQ(value["folder"], (dir / "out" / "deck").string());
    ASSERT_EQ(value["files"].size(), 2u);
    EXPECT_EQ(value["files"][1]["path"], (dir / "out" / "deck" / "02-b.png").string());
    // The byte count is that of the decoded data: "image bytes of 02-b.png" has 23 characters.
    EXPECT_EQ(value["files"][1]["bytes"], std::string("image bytes of 02-b.png").size());
    EXPECT_EQ(test_files::readFile(dir / "out" / "deck" / "02-b.png"), "image bytes of 02-b.png");
    EXPECT_EQ(value["warnings"], Json::array({"font x could not be loaded"}));
    EXPECT_EQ(r["result"]["content"][1], Json({{"type", "image"}, {"data", "AAAA"}, {"mimeType", "image/jpeg"}}));
    // Only "deck" exists under out, so no temporary entry is left beside the published folder.
    EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{"deck"});
}

// Both rounds share one session; the boolean allowCut is also used as the call id. A finish folder
// of "" puts the files directly into out.
TEST_F(McpSessionTest, ACardThatDoesNotFitIsAnErrorAndWritesNothingUnlessCutCardsAreAllowed) {
    start();
    for (bool allowCut : {false, true}) {
        session->submit(allowCut, "render_cards", {{"text", "long"}, {"folder", (dir / "out").string()}, {"allowCut", allowCut}});
        Json job = nextJob();
        ASSERT_TRUE(page("RenderCard", card(job["id"], "long.png", true)).ok);
        ASSERT_TRUE(page("RenderFinish", Json::array({{{"job", job["id"]}, {"folder", ""}}})).ok);
        // Each round adds exactly one answer, so the last one belongs to this round.
        Json r = answers().back()["result"];
        EXPECT_EQ(r.value("isError", false), !allowCut);
        if (!allowCut) {
            // Without allowCut, the error text names the card that did not fit and no file is
            // written.
            EXPECT_NE(r["content"][0]["text"].get<std::string>().find("long.png"), std::string::npos);
            EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(r["structuredContent"]["files"][0]["truncated"], true);
            EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{"long.png"});
        }
    }
}

TEST_F(McpSessionTest, BadArgumentsAndUnwritableFoldersAreToolErrorsBeforeAnyDrawing) {
    start();
    test_files::writeFile(dir / "a-file", "x");
    session->submit(1, "render_cards", {{"text", "  \n"}});
    session->submit(2, "render_cards", {{"text", "a"}, {"theme", 3}});
    session->submit(3, "render_cards", {{"text", "a"}, {"folder", (dir / "a-file" / "below").string()}});
    // This text is one byte over 5 MiB, which the session refuses with the message checked below.
    session->submit(4, "render_cards", {{"text", std::string((5 << 20) + 1, 'a')}});
    session->submit(5, "list_styles", Json::object());
    // The page is handed only the call it can carry out; the others are answered on the way.
    Json job = nextJob();
    EXPECT_EQ(job["tool"], "list_styles");
    std::vector<Json> got = answers();
    // Answers arrive in submit order with ids 1 to 4; the folder case (id 3) is checked only for
    // being an error.
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i]["id"], i + 1);
        EXPECT_EQ(got[i]["result"]["isError"], true) << got[i];
    }
    EXPECT_EQ(got[0]["result"]["content"][0]["text"], "nothing to render: the text is empty");
    EXPECT_EQ(got[1]["result"]["content"][0]["text"], "theme must be a string");
    EXPECT_EQ(got[3]["result"]["content"][0]["text"], "the text is larger than 5 MB: split it into smaller decks");
    // RenderAnswer carries the result of a tool that draws nothing, and it is sent back as
    // structuredContent.
    ASSERT_TRUE(page("RenderAnswer", Json::array({{{"job", job["id"]}, {"result", {{"themes", Json::array()}}}}})).ok);
    EXPECT_EQ(answers().back()["result"]["structuredContent"], Json({{"themes", Json::array()}}));
}

// Call "a" is running and "b" is still queued when both are cancelled. The running job's next card
// is refused, its RenderFail report is dropped, nothing is answered or written, and the next job
// handed out is "c", so "b" left the queue.
TEST_F(McpSessionTest, ACancelledCallIsNotAnsweredAndItsFilesAreNotPublished) {
    start();
    session->submit("a", "render_cards", {{"text", "a\n===\nb"}, {"folder", (dir / "out").string()}});
    session->submit("b", "render_cards", {{"text", "queued"}, {"folder", (dir / "out").string()}});
    session->submit("c", "describe_recipe", {{"code", "x"}});
    Json job = nextJob();
    ASSERT_TRUE(page("RenderCard", card(job["id"], "01-a.png")).ok);
    session->cancel("a");
    session->cancel("b");
    // The page learns at its next card that the job is gone, and its report is ignored.
    CallOutcome next = page("RenderCard", card(job["id"], "02-b.png"));
    EXPECT_FALSE(next.ok);
    ASSERT_TRUE(page("RenderFail", Json::array({{{"job", job["id"]}, {"message", "the call was cancelled"}}})).ok);
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{});
    EXPECT_EQ(nextJob()["tool"], "describe_recipe");
}

// With a 50 ms limit and an 80 ms sleep, the running call and the queued one both pass the limit.
// The test calls watch() itself, and the answers are checked only after it. Both answers are
// errors whose text contains "longer than".
TEST_F(McpSessionTest, CallsThatOutliveTheLimitAreAnsweredWithAnError) {
    start(std::chrono::milliseconds(50));
    session->submit(1, "render_cards", {{"text", "a"}, {"folder", (dir / "out").string()}});
    session->submit(2, "list_styles", Json::object());
    Json job = nextJob();
    ASSERT_TRUE(page("RenderCard", card(job["id"], "a.png")).ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    session->watch();
    std::vector<Json> got = answers();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& r : got) {
        EXPECT_EQ(r["result"]["isError"], true);
        EXPECT_NE(r["result"]["content"][0]["text"].get<std::string>().find("longer than"), std::string::npos);
    }
    // What the page still sends for it changes nothing.
    EXPECT_FALSE(page("RenderCard", card(job["id"], "b.png")).ok);
    ASSERT_TRUE(page("RenderFinish", Json::array({{{"job", job["id"]}, {"folder", ""}}})).ok);
    // The late card is refused and the late finish adds no third answer and writes no file.
    EXPECT_EQ(answers().size(), 2u);
    EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{});
}

TEST_F(McpSessionTest, TheWaitingPageIsReleasedWhenItsCallEnds) {
    start();
    // With nothing queued, RenderJob waits; request_stop on the fixture's stop source must end
    // that wait with a failure, or join below would hang.
    std::thread asker([&] { EXPECT_FALSE(page("RenderJob", Json::array()).ok); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
    asker.join();
}
