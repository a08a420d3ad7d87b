/*
 * Tests the bridge that lets a browser page call bound methods over HTTP, covering both its
 * standalone screening and body-parsing functions and a live server started for each test on a
 * loopback port. The BrowserMode fixture writes a temporary web root plus a file beside it, and
 * binds Echo, Fail, FailInBytes and Slow. It then starts the bridge and takes the token from its
 * printed URL. TearDown destroys the bridge before removing the files. Requests go through httplib
 * clients or through RawConnection for heads a client library would not send. Slow reports through
 * two atomic flags whether it started and whether its wait was cut short.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "service/error.h"

#include "service/http_bridge.h"

using namespace pavu;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A plain TCP connection to 127.0.0.1, for requests a client library would not send.
class RawConnection {
public:
    // Connection failure is only remembered in connected_, so send() then returns false. The 3 s
    // receive timeout lets head() and closedByServer() give up instead of blocking forever on a
    // silent server.
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{3, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawConnection() { close(); }
    // Resetting fd_ to -1 lets an explicit close() be followed by the destructor without closing
    // the descriptor twice.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(const std::string& bytes) {
        // MSG_NOSIGNAL keeps a send to a server that already closed from raising SIGPIPE and
        // ending the test process. A short write counts as failure.
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // What arrives until the head of a response is complete (empty after 3 s of silence).
    std::string head() {
        std::string got;
        char buf[4096];
        // The result may also hold body bytes that followed the blank line. A close (0) or the
        // timeout (-1) ends the loop with whatever arrived.
        while (got.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }
    // Reads until the server closes the connection; false when it stays open for 3 s.
    bool closedByServer() {
        char buf[4096];
        while (true) {
            // Received data is discarded. Zero means an orderly close, while a negative result
            // means the 3 s timeout elapsed with the connection still open.
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n == 0) return true;
            if (n < 0) return false;
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

class BrowserMode : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes apart. The secret file goes in the parent
        // directory, outside the served root, so path-escape requests have a real file they must
        // not reach.
        root_ = fs::temp_directory_path() / ("pavu-http-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "assets");
        std::ofstream(root_ / "index.html") << "<!doctype html><html><head><title>Pavu</title></head><body></body></html>";
        std::ofstream(root_ / "assets" / "index.js") << "console.log(1)";
        std::ofstream(root_.parent_path() / "pavu-http-secret.txt") << "secret";
        methods_.add("Echo", [](CallContext&, const Json& args) { return args; });
        methods_.add("Fail", [](CallContext&, const Json&) -> Json { throw std::runtime_error("没有可导出的图片"); });
        methods_.add("FailInBytes", [](CallContext&, const Json&) -> Json {
            // \xff and \xfe are never valid UTF-8, so the error text handed to the bridge is not
            // valid text.
            throw std::runtime_error("update feed: HTTP/1.1 404 \xff\xfe Not Found");
        });
        // slowStopped_ becomes true only when sleepFor reports it did not run its full 20 s,
        // meaning the call's context was ended early.
        methods_.add("Slow", [this](CallContext& ctx, const Json&) {
            slowStarted_ = true;
            bool finished = ctx.sleepFor(20s);
            slowStopped_ = !finished;
            return Json("done");
        });
        // kMaxBody becomes the cap on call bodies checked by CallBodiesAreCapped.
        bridge_ = std::make_unique<HttpBridge>(methods_, QString::fromStdString(root_.string()), HttpBridge::newToken(),
                                               kMaxBody);
        // Port 0 lets the system pick a free port, which port() then reports.
        bridge_->start(0);
        // Everything after "token=" is the token, and 6 is the length of "token=". For example,
        // ".../?token=ab12" yields "ab12".
        token_ = bridge_->url().substr(bridge_->url().find("token=") + 6);
    }
    void TearDown() override {
        // The server is stopped before its files are deleted.
        bridge_.reset();
        fs::remove_all(root_);
        fs::remove(root_.parent_path() / "pavu-http-secret.txt");
    }
    // Each call builds a fresh client with a 10 s read timeout, so no connection is reused between
    // requests.
    httplib::Client client() {
        httplib::Client c("127.0.0.1", bridge_->port());
        c.set_read_timeout(10, 0);
        return c;
    }
    httplib::Result post(const std::string& body, const std::string& token) {
        httplib::Headers h;
        // An empty token sends no Authorization header at all, which differs from sending a wrong
        // one.
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        return client().Post("/api/call", h, body, "application/json");
    }

    // The head carries the Host value the bridge expects, then the caller's lines (each ending in
    // CRLF), then the blank line. No body is appended.
    std::string requestHead(const std::string& method, const std::string& target, const std::string& extra) {
        return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge_->port()) + "\r\n" + extra +
               "\r\n";
    }
    std::string openEventStream(RawConnection& c) {
        c.send(requestHead("GET", "/api/events?token=" + token_, ""));
        // The first 12 characters are the status line prefix, e.g. "HTTP/1.1 200". The connection
        // stays open for as long as c lives.
        return c.head().substr(0, 12);
    }

    // 1u << 20 is 1048576 bytes, the limit named in the "larger than 1 MB" error.
    static constexpr size_t kMaxBody = 1u << 20;
    fs::path root_;
    MethodTable methods_;
    std::unique_ptr<HttpBridge> bridge_;
    std::string token_;
    // These are atomic because Slow writes them on a server thread while the test thread reads
    // them.
    std::atomic<bool> slowStarted_{false}, slowStopped_{false};
};

}  // namespace

// The request checks and the call-body reader on their own, as the fuzzer drives them.
TEST(BrowserRequest, ScreeningAndCallBodies) {
    const std::string token = "00112233445566778899aabbccddeeff", host = "127.0.0.1:9";
    struct Case {
        std::string method, path, host, auth;
        // A refusal carries an HTTP status. Zero here stands for no refusal.
        int status;  // 0: let through
    } cases[] = {
        {"POST", "/api/call", host, "Bearer " + token, 0},
        {"POST", "/api/cancel", host, "Bearer " + token, 0},
        {"POST", "/api/cancel", host, "", 401},
        {"GET", "/assets/x.js", host, "", 0},
        {"HEAD", "/", host, "", 0},
        {"GET", "/", "localhost:9", "", 403},
        {"GET", "/", host + " ", "", 403},
        {"PUT", "/api/call", host, "Bearer " + token, 405},
        {"POST", "/api/other", host, "Bearer " + token, 405},
        {"POST", "/api/call", host, "Bearer " + token.substr(1), 401},
        {"POST", "/api/call", host, "bearer " + token, 401},
        {"POST", "/api/call", host, token, 401},
    };
    for (const auto& c : cases) {
        // The cases show the rules. API routes need the exact, case-sensitive "Bearer " prefix and
        // the whole token, or they get 401. The Host must match exactly, even down to a trailing
        // space, or it gets 403. Other methods or API paths get 405. Static files need no token.
        auto refusal = screenRequest(c.method, c.path, c.host, c.auth, host, token);
        EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.method << " " << c.path << " " << c.host << " " << c.auth;
    }
    // With an empty expected token, even an empty bearer value is refused, so calls are impossible
    // without a token.
    EXPECT_TRUE(screenRequest("POST", "/api/call", host, "Bearer ", host, ""));  // no token: no calls

    struct Body {
        std::string text, method, error, id = "";
    } bodies[] = {
        {R"({"method":"Studio.a","args":[1],"id":"c1"})", "Studio.a", "", "c1"},
        {R"({"method":"Studio.a","id":")" + std::string(65, 'x') + R"("})", "Studio.a", ""},  // too long to cancel by
        {R"({"method":"Studio.a","args":[1]})", "Studio.a", ""},
        {R"({"method":"Studio.a"})", "Studio.a", ""},
        {R"({"method":"Studio.a","args":{}})", "", "args must be an array"},
        {R"({"method":5})", "", "the body must be {\"method\": text, \"args\": [...]}"},
        {R"({"method":"Studio.a","args":)" + std::string(200000, '[') + std::string(200000, ']') + "}", "",
         "the body must be {\"method\": text, \"args\": [...]}"},
    };
    for (const auto& b : bodies) {
        CallBody call = readCallBody(b.text);
        EXPECT_EQ(call.method, b.method) << b.text.substr(0, 60);
        EXPECT_EQ(call.error, b.error) << b.text.substr(0, 60);
        EXPECT_EQ(call.id, b.id) << b.text.substr(0, 60);
        // Missing args still come back as an array.
        if (b.error.empty()) EXPECT_TRUE(call.args.is_array());
    }
    EXPECT_EQ(readCancelId(R"({"id":"c1"})"), "c1");
    // An empty body, a non-object, a numeric id and deep nesting all yield no id.
    for (const std::string& bad : {std::string(), std::string("[]"), std::string(R"({"id":5})"), R"({"id":)" + std::string(200000, '[') + std::string(200000, ']') + "}"})
        EXPECT_FALSE(readCancelId(bad)) << bad.substr(0, 40);
}

TEST_F(BrowserMode, TokenIsRandomPerStartAndPrintedInTheUrl) {
    EXPECT_EQ(token_.size(), 32u);
    // Two tokens made one after another differ; each start gets a fresh 32-character token.
    EXPECT_NE(HttpBridge::newToken(), HttpBridge::newToken());
    EXPECT_EQ(bridge_->url(), "http://127.0.0.1:" + std::to_string(bridge_->port()) + "/?token=" + token_);
}

TEST_F(BrowserMode, CallsNeedTheToken) {
    const std::string body = R"({"method":"Studio.Echo","args":[1,"二"]})";
    // No header, a wrong value, and the token one character short or one character long must each
    // get 401.
    for (const std::string& bad : {std::string(), std::string("wrong"), token_.substr(1), token_ + "0"}) {
        auto res = post(body, bad);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << bad;
    }
    auto ok = post(body, token_);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(Json::parse(ok->body), Json::parse(R"({"result":[1,"二"]})"));

    // A method that throws still answers 200, with its message under "error"; only unparseable or
    // misshaped bodies get 400. Names are called with a "Studio." prefix although the methods were
    // added without one.
    auto failed = post(R"({"method":"Studio.Fail","args":[]})", token_);
    EXPECT_EQ(failed->status, 200);
    EXPECT_EQ(Json::parse(failed->body), Json::parse(R"({"error":"没有可导出的图片"})"));
    auto unknown = post(R"({"method":"Studio.Nope"})", token_);
    EXPECT_EQ(Json::parse(unknown->body)["error"], "method Studio.Nope is not bound");
    for (std::string malformed : {"not json", R"({"args":[]})", R"({"method":"Studio.Echo","args":{}})"})
        EXPECT_EQ(post(malformed, token_)->status, 400) << malformed;
}

TEST_F(BrowserMode, ErrorsWithForeignBytesArriveAsValidText) {
    // Running twice shows the server still answers after producing this error once.
    for (int i = 0; i < 2; i++) {  // the server lives on
        auto res = post(R"({"method":"Studio.FailInBytes","args":[]})", token_);
        ASSERT_TRUE(res);
        // Each invalid byte becomes U+FFFD, so the reply parses as JSON.
        EXPECT_EQ(Json::parse(res->body)["error"], "update feed: HTTP/1.1 404 \uFFFD\uFFFD Not Found");
    }
}

TEST_F(BrowserMode, ForeignHostIsRefused) {
    // Four Host values are tried: a foreign name with the right port, the right address with no
    // port, a lookalike name, and the right address with a wrong port. All are refused for both
    // the API and the page.
    for (std::string host : {"evil.example:" + std::to_string(bridge_->port()), std::string("127.0.0.1"),
                             "localhost.evil:" + std::to_string(bridge_->port()), std::string("127.0.0.1:1")}) {
        httplib::Headers h{{"Host", host}, {"Authorization", "Bearer " + token_}};
        auto api = client().Post("/api/call", h, R"({"method":"Studio.Echo"})", "application/json");
        ASSERT_TRUE(api);
        EXPECT_EQ(api->status, 403) << host;
        auto page = client().Get("/", httplib::Headers{{"Host", host}});
        EXPECT_EQ(page->status, 403) << host;
    }
}

TEST_F(BrowserMode, ServesThePageWithItsRuntime) {
    auto index = client().Get("/?token=" + token_);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    // The runtime script tag is inserted right after <head>, ahead of the page's own title.
    EXPECT_NE(index->body.find("<head><script src=\"/pavu-runtime.js\"></script><title>"), std::string::npos) << index->body;
    EXPECT_NE(index->get_header_value("Content-Security-Policy").find("script-src 'self' 'wasm-unsafe-eval';"), std::string::npos);
    auto js = client().Get("/assets/index.js");
    EXPECT_EQ(js->body, "console.log(1)");
    EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    auto runtime = client().Get("/pavu-runtime.js");
    EXPECT_NE(runtime->body.find("pavuRuntime"), std::string::npos);
    // A missing file, ".." escapes to the sibling secret from both the root and assets, and a
    // directory path must all get 404.
    for (std::string path : {"/nothing.js", "/../pavu-http-secret.txt", "/assets/../../pavu-http-secret.txt", "/assets"})
        EXPECT_EQ(client().Get(path)->status, 404) << path;
}

TEST_F(BrowserMode, EventStreamNeedsTheTokenAndDeliversEvents) {
    EXPECT_EQ(client().Get("/api/events")->status, 401);
    EXPECT_EQ(client().Get("/api/events?token=x")->status, 401);

    std::atomic<bool> got{false};
    std::string received;
    // Events go out every 50 ms, up to 100 times (about 5 s), because the stream may not be
    // registered yet when the first one is sent.
    std::thread sender([&] {
        for (int i = 0; i < 100 && !got; ++i) {
            bridge_->sendEvent("captured", 7);
            std::this_thread::sleep_for(50ms);
        }
    });
    // Returning false once a blank line ends the first event stops the download, so Get returns
    // while the stream would otherwise stay open.
    auto res = client().Get("/api/events?token=" + token_, [&](const char* data, size_t n) {
        received.append(data, n);
        if (received.find("\n\n") != std::string::npos) got = true;
        return !got;
    });
    sender.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(received.substr(0, received.find("\n\n") + 2), "event: captured\ndata: 7\n\n");
}

TEST_F(BrowserMode, AbandonedCallEndsItsContext) {
    std::thread caller([&] {
        httplib::Client c("127.0.0.1", bridge_->port());
        // The 300 ms timeout is far shorter than Slow's 20 s wait, so the client closes the
        // connection mid-call. The server must end the call's context in response.
        c.set_read_timeout(0, 300'000);  // gives up: the connection closes
        c.Post("/api/call", httplib::Headers{{"Authorization", "Bearer " + token_}}, R"({"method":"Studio.Slow"})",
               "application/json");
    });
    caller.join();
    // Polls for up to 5 s for Slow to notice.
    for (int i = 0; i < 100 && !slowStopped_; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(slowStarted_);
    EXPECT_TRUE(slowStopped_);
}

TEST_F(BrowserMode, RefusedCallsAreAnsweredBeforeTheirBodyIsRead) {
    struct Case {
        std::string headers, status;
    } cases[] = {
        {"Content-Length: 300000000\r\n", "HTTP/1.1 401"},
        {"Authorization: Bearer wrong\r\nContent-Length: 300000000\r\n", "HTTP/1.1 401"},
    };
    for (const auto& c : cases) {
        RawConnection conn(bridge_->port());
        ASSERT_TRUE(conn.send(requestHead("POST", "/api/call", c.headers)));
        std::string head = conn.head();
        EXPECT_EQ(head.substr(0, 12), c.status) << c.headers;
        // Closing matters because the unread body bytes would otherwise be parsed as the next
        // request.
        EXPECT_NE(head.find("Connection: close"), std::string::npos) << head;
        EXPECT_TRUE(conn.closedByServer()) << c.headers;
    }
    // Nothing else takes a body.
    for (std::string method : {"POST /api/other", "PUT /api/call", "DELETE /"}) {
        RawConnection conn(bridge_->port());
        // The method is the text before the space and the target is the text after it.
        conn.send(requestHead(method.substr(0, method.find(' ')), method.substr(method.find(' ') + 1),
                              "Authorization: Bearer " + token_ + "\r\nContent-Length: 300000000\r\n"));
        EXPECT_EQ(conn.head().substr(0, 12), "HTTP/1.1 405") << method;
        EXPECT_TRUE(conn.closedByServer()) << method;
    }
    // A foreign Host is refused the same way.
    RawConnection foreign(bridge_->port());
    foreign.send("POST /api/call HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 300000000\r\n\r\n");
    EXPECT_EQ(foreign.head().substr(0, 12), "HTTP/1.1 403");
}

TEST_F(BrowserMode, RequestHeadsOutsideTheLimitsAreRefused) {
    std::string manyLines;
    // 101 lines, X-0 through X-100, each added to the Host line.
    for (int i = 0; i < 101; i++) manyLines += "X-" + std::to_string(i) + ": 1\r\n";
    struct Case {
        std::string name, request, status;
    } cases[] = {
        {"101 header lines", requestHead("GET", "/", manyLines), "HTTP/1.1 431"},
        {"a 17 KB header", requestHead("GET", "/", "X-Big: " + std::string(17 << 10, 'x') + "\r\n"), "HTTP/1.1 431"},
        {"a 17 KB request line", requestHead("GET", "/" + std::string(17 << 10, 'x'), ""), "HTTP/1.1 431"},
        {"two body lengths",
         requestHead("POST", "/api/call",
                     "Authorization: Bearer " + token_ + "\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n") + "{}",
         "HTTP/1.1 400"},
        {"a folded line", requestHead("GET", "/", "X-A: 1\r\n folded\r\n"), "HTTP/1.1 400"},
        {"HTTP/2 text", "GET / HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 505"},
        {"100 header lines", requestHead("GET", "/assets/index.js", manyLines.substr(manyLines.find("X-2:"))), "HTTP/1.1 200"},
    };
    for (const auto& c : cases) {
        RawConnection conn(bridge_->port());
        conn.send(c.request);
        std::string head = conn.head();
        EXPECT_EQ(head.substr(0, 12), c.status) << c.name;
        // Every case, including the accepted 200, carries the Referrer-Policy header and is closed
        // by the server.
        EXPECT_NE(head.find("Referrer-Policy: no-referrer\r\n"), std::string::npos) << c.name;
        EXPECT_TRUE(conn.closedByServer()) << c.name;
    }
}

TEST_F(BrowserMode, CallBodiesAreCapped) {
    // The payload alone is kMaxBody bytes, so with the JSON around it the declared length exceeds
    // the cap.
    const std::string big = R"({"method":"Studio.Echo","args":[")" + std::string(kMaxBody, 'x') + "\"]}";
    auto declared = post(big, token_);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->status, 413);
    EXPECT_EQ(Json::parse(declared->body)["error"], "the call is larger than 1 MB");

    // Without a declared length (chunked), the cap holds while reading.
    httplib::Headers h{{"Authorization", "Bearer " + token_}};
    size_t sent = 0;
    auto chunked = client().Post(
        "/api/call", h,
        [&](size_t, httplib::DataSink& sink) {
            // The first piece opens the JSON and the rest are 65536-byte runs. Sending ends after
            // more than 3 MiB, so the test finishes even if the server never stopped it.
            std::string piece = sent == 0 ? R"({"method":"Studio.Echo","args":[")" : std::string(64 << 10, 'x');
            sent += piece.size();
            if (sent > 3 * kMaxBody) sink.done();
            else sink.write(piece.data(), piece.size());
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 413);
    // A 1000-byte call still succeeds after both refusals.
    EXPECT_EQ(post(R"({"method":"Studio.Echo","args":[")" + std::string(1000, 'x') + "\"]}", token_)->status, 200);
}

TEST_F(BrowserMode, DeeplyNestedCallsAreRefused) {
    // Even 200 levels are refused, while the four levels below are echoed.
    for (size_t depth : {200u, 70000u}) {
        auto res = post(R"({"method":"Studio.Echo","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}", token_);
        ASSERT_TRUE(res) << depth;
        EXPECT_EQ(res->status, 400) << depth;
    }
    auto fine = post(R"({"method":"Studio.Echo","args":[[[[1]]]]})", token_);
    EXPECT_EQ(Json::parse(fine->body), Json::parse(R"({"result":[[[[1]]]]})"));
}

TEST_F(BrowserMode, ThePortIsExclusive) {
    // Another listener that allows sharing (SO_REUSEPORT) holds a port: binding it fails.
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding port 0 gets a free port, which getsockname then reads back.
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(other, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(other, reinterpret_cast<sockaddr*>(&a), &len);
    int taken = ntohs(a.sin_port);

    // Both the taken port and the running bridge's own port must fail with this exact message.
    // Even a listener that allows sharing cannot be joined.
    for (int port : {taken, bridge_->port()}) {
        HttpBridge second(methods_, QString::fromStdString(root_.string()), HttpBridge::newToken());
        try {
            second.start(port);
            ADD_FAILURE() << "bound the taken port " << port;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "cannot listen on 127.0.0.1:" + std::to_string(port));
        }
    }
    ::close(other);
}

TEST_F(BrowserMode, EventStreamsNeverStarveCallsOrPageFiles) {
    std::vector<std::unique_ptr<RawConnection>> streams;
    std::map<std::string, int> statuses;
    // More streams are opened than the bridge takes at once. Each head is tallied by its status
    // line, and a timed-out empty head would land under "".
    for (int i = 0; i < 30; i++) {
        streams.push_back(std::make_unique<RawConnection>(bridge_->port()));
        statuses[openEventStream(*streams.back())]++;
    }
    // Some are taken, the rest refused at once; none is left hanging.
    EXPECT_GT(statuses["HTTP/1.1 200"], 0);
    EXPECT_GT(statuses["HTTP/1.1 503"], 0);
    // The total being 30 shows no stream hung until the 3 s timeout.
    EXPECT_EQ(statuses["HTTP/1.1 200"] + statuses["HTTP/1.1 503"], 30);

    httplib::Client c("127.0.0.1", bridge_->port());
    // The 3 s timeout makes a starved call fail quickly instead of waiting 10 s.
    c.set_read_timeout(3, 0);
    auto call = c.Post("/api/call", httplib::Headers{{"Authorization", "Bearer " + token_}},
                       R"({"method":"Studio.Echo","args":[1]})", "application/json");
    ASSERT_TRUE(call);
    EXPECT_EQ(Json::parse(call->body), Json::parse(R"({"result":[1]})"));
    auto page = c.Get("/assets/index.js");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "console.log(1)");
}

TEST_F(BrowserMode, ClosedEventStreamsAreNoticedPromptly) {
    // Opens as many streams as are taken at once; true when all of them were.
    auto openAll = [&] {
        std::vector<std::unique_ptr<RawConnection>> streams;
        bool all = true;
        for (int i = 0; i < 16; i++) {
            streams.push_back(std::make_unique<RawConnection>(bridge_->port()));
            // openEventStream runs before the && so every stream is opened even after one is
            // refused.
            all = openEventStream(*streams.back()) == "HTTP/1.1 200" && all;
        }
        return all;
    };
    // The streams vector is destroyed when the lambda returns, closing all sockets at once.
    ASSERT_TRUE(openAll());  // and the page goes away at once
    auto deadline = std::chrono::steady_clock::now() + 5s;
    bool again = false;
    // Retries every 100 ms until all 16 are accepted again, giving up after 5 s.
    while (!again && std::chrono::steady_clock::now() < deadline) {
        again = openAll();
        if (!again) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(again) << "closed streams still held after 5 s";
}

TEST_F(BrowserMode, NamedCallIsCancelledByName) {
    std::thread caller([&] {
        // This post blocks until the call is cancelled or Slow's 20 s pass.
        post(R"({"method":"Studio.Slow","id":"page-7"})", token_);
    });
    for (int i = 0; i < 100 && !slowStarted_; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(slowStarted_);
    httplib::Headers auth{{"Authorization", "Bearer " + token_}};
    // Cancelling needs the token. An unknown id answers false and leaves the running call alone.
    EXPECT_EQ(client().Post("/api/cancel", httplib::Headers{}, R"({"id":"page-7"})", "application/json")->status, 401);
    EXPECT_EQ(client().Post("/api/cancel", auth, R"({"id":"page-8"})", "application/json")->body, R"({"result":false})");
    EXPECT_FALSE(slowStopped_);
    EXPECT_EQ(client().Post("/api/cancel", auth, R"({"id":"page-7"})", "application/json")->body, R"({"result":true})");
    // join returns promptly only because the cancel ended Slow's wait.
    caller.join();  // the call ends at once instead of after its 20 s
    EXPECT_TRUE(slowStopped_);
    // The id is no longer known once its call has ended, so a second cancel answers false.
    EXPECT_EQ(client().Post("/api/cancel", auth, R"({"id":"page-7"})", "application/json")->body, R"({"result":false})");
    // A body with no id gets 400.
    EXPECT_EQ(client().Post("/api/cancel", auth, R"({"nope":1})", "application/json")->status, 400);
}
