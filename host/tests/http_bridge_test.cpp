#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "service/http_bridge.h"

using namespace pavu;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class BrowserMode : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("pavu-http-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "assets");
        std::ofstream(root_ / "index.html") << "<!doctype html><html><head><title>Pavu</title></head><body></body></html>";
        std::ofstream(root_ / "assets" / "index.js") << "console.log(1)";
        std::ofstream(root_.parent_path() / "pavu-http-secret.txt") << "secret";
        methods_.add("Echo", [](CallContext&, const Json& args) { return args; });
        methods_.add("Fail", [](CallContext&, const Json&) -> Json { throw std::runtime_error("没有可导出的图片"); });
        methods_.add("Slow", [this](CallContext& ctx, const Json&) {
            slowStarted_ = true;
            bool finished = ctx.sleepFor(20s);
            slowStopped_ = !finished;
            return Json("done");
        });
        bridge_ = std::make_unique<HttpBridge>(methods_, QString::fromStdString(root_.string()), HttpBridge::newToken());
        bridge_->start(0);
        token_ = bridge_->url().substr(bridge_->url().find("token=") + 6);
    }
    void TearDown() override {
        bridge_.reset();
        fs::remove_all(root_);
        fs::remove(root_.parent_path() / "pavu-http-secret.txt");
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", bridge_->port());
        c.set_read_timeout(10, 0);
        return c;
    }
    httplib::Result post(const std::string& body, const std::string& token) {
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        return client().Post("/api/call", h, body, "application/json");
    }

    fs::path root_;
    MethodTable methods_;
    std::unique_ptr<HttpBridge> bridge_;
    std::string token_;
    std::atomic<bool> slowStarted_{false}, slowStopped_{false};
};

}  // namespace

TEST_F(BrowserMode, TokenIsRandomPerStartAndPrintedInTheUrl) {
    EXPECT_EQ(token_.size(), 32u);
    EXPECT_NE(HttpBridge::newToken(), HttpBridge::newToken());
    EXPECT_EQ(bridge_->url(), "http://127.0.0.1:" + std::to_string(bridge_->port()) + "/?token=" + token_);
}

TEST_F(BrowserMode, CallsNeedTheToken) {
    const std::string body = R"({"method":"Studio.Echo","args":[1,"二"]})";
    for (std::string bad : {std::string(), std::string("wrong"), token_.substr(1), token_ + "0"}) {
        auto res = post(body, bad);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << bad;
    }
    auto ok = post(body, token_);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(Json::parse(ok->body), Json::parse(R"({"result":[1,"二"]})"));

    auto failed = post(R"({"method":"Studio.Fail","args":[]})", token_);
    EXPECT_EQ(failed->status, 200);
    EXPECT_EQ(Json::parse(failed->body), Json::parse(R"({"error":"没有可导出的图片"})"));
    auto unknown = post(R"({"method":"Studio.Nope"})", token_);
    EXPECT_EQ(Json::parse(unknown->body)["error"], "method Studio.Nope is not bound");
    for (std::string malformed : {"not json", R"({"args":[]})", R"({"method":"Studio.Echo","args":{}})"})
        EXPECT_EQ(post(malformed, token_)->status, 400) << malformed;
}

TEST_F(BrowserMode, ForeignHostIsRefused) {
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
    EXPECT_NE(index->body.find("<head><script src=\"/pavu-runtime.js\"></script><title>"), std::string::npos) << index->body;
    EXPECT_NE(index->get_header_value("Content-Security-Policy").find("script-src 'self';"), std::string::npos);
    auto js = client().Get("/assets/index.js");
    EXPECT_EQ(js->body, "console.log(1)");
    EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    auto runtime = client().Get("/pavu-runtime.js");
    EXPECT_NE(runtime->body.find("pavuRuntime"), std::string::npos);
    for (std::string path : {"/nothing.js", "/../pavu-http-secret.txt", "/assets/../../pavu-http-secret.txt", "/assets"})
        EXPECT_EQ(client().Get(path)->status, 404) << path;
}

TEST_F(BrowserMode, EventStreamNeedsTheTokenAndDeliversEvents) {
    EXPECT_EQ(client().Get("/api/events")->status, 401);
    EXPECT_EQ(client().Get("/api/events?token=x")->status, 401);

    std::atomic<bool> got{false};
    std::string received;
    std::thread sender([&] {
        for (int i = 0; i < 100 && !got; ++i) {
            bridge_->sendEvent("captured", 7);
            std::this_thread::sleep_for(50ms);
        }
    });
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
        c.set_read_timeout(0, 300'000);  // gives up: the connection closes
        c.Post("/api/call", httplib::Headers{{"Authorization", "Bearer " + token_}}, R"({"method":"Studio.Slow"})",
               "application/json");
    });
    caller.join();
    for (int i = 0; i < 100 && !slowStopped_; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(slowStarted_);
    EXPECT_TRUE(slowStopped_);
}

TEST_F(BrowserMode, NamedCallIsCancelledByName) {
    std::thread caller([&] {
        post(R"({"method":"Studio.Slow","id":"page-7"})", token_);
    });
    for (int i = 0; i < 100 && !slowStarted_; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(slowStarted_);
    httplib::Headers auth{{"Authorization", "Bearer " + token_}};
    EXPECT_EQ(client().Post("/api/cancel", httplib::Headers{}, R"({"id":"page-7"})", "application/json")->status, 401);
    EXPECT_EQ(client().Post("/api/cancel", auth, R"({"id":"page-8"})", "application/json")->body, R"({"result":false})");
    EXPECT_FALSE(slowStopped_);
    EXPECT_EQ(client().Post("/api/cancel", auth, R"({"id":"page-7"})", "application/json")->body, R"({"result":true})");
    caller.join();  // the call ends at once instead of after its 20 s
    EXPECT_TRUE(slowStopped_);
    EXPECT_EQ(client().Post("/api/cancel", auth, R"({"id":"page-7"})", "application/json")->body, R"({"result":false})");
    EXPECT_EQ(client().Post("/api/cancel", auth, R"({"nope":1})", "application/json")->status, 400);
}
