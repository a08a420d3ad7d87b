/*
 * Each GET or POST to any path is first appended to a shared log under the mutex. It then waits
 * while hang() is set, until the destructor sets release_. Finally it is answered from whatever
 * the setters last stored. The answer is picked in this order: a 400 when the body asks to stream
 * and streaming is refused; server-sent events when such a body meets a non-empty event list; a
 * body cut short when the declared length exceeds it; otherwise the plain status and body.
 */
#pragma once
// A loopback HTTP server for AI tests: records every request and answers with a
// configurable status and body.
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One recorded request, copied out of the log so tests can inspect it after the handler has
// returned.
struct SeenRequest {
    std::string method, target, body;
    httplib::Headers headers;
    bool has(const std::string& name) const { return headers.count(name) > 0; }
    // A missing header reads as an empty string, so only has() tells a missing header from an
    // empty one.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class TestServer {
public:
    TestServer() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            {
                // Recording comes before the hang wait, so a test can see a request while it is
                // still being held.
                std::lock_guard lock(mu_);
                seen_.push_back({req.method, req.target, req.body, req.headers});
            }
            while (hang_ && !release_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The lock covers every read of the configuration, so a setter running meanwhile
            // cannot mix fields from two replies.
            std::lock_guard lock(mu_);
            // A plain substring test: `"stream": true` with a space does not count as asking for a
            // stream.
            bool asksStream = req.body.find("\"stream\":true") != std::string::npos;
            if (asksStream && refuseStream_) {
                res.status = 400;
                res.set_content(R"({"error":{"message":"stream is not supported"}})", "application/json");
                return;
            }
            if (asksStream && !events_.empty()) {
                // Server-sent events, one piece per `gap_`, over and over when endless.
                auto events = events_;
                auto gap = gap_;
                bool endless = endless_;
                // The provider runs after the handler returns and the lock is gone, so it uses the
                // copies taken above, never the members.
                res.set_chunked_content_provider("text/event-stream", [this, events, gap, endless](size_t, httplib::DataSink& sink) {
                    // With three events and endless set, this writes 0,1,2,0,1,… until release_ is
                    // set. Without endless, it stops after one pass.
                    for (size_t i = 0; !release_ && (endless || i < events.size()); ++i) {
                        const std::string& e = events[i % events.size()];
                        // A failed write means the client stopped reading; returning false ends
                        // the response.
                        if (!sink.write(e.data(), e.size())) return false;
                        std::this_thread::sleep_for(gap);
                    }
                    sink.done();
                    return true;
                });
                return;
            }
            res.status = status_;
            if (!location_.empty()) res.set_header("Location", location_);
            // With body "abc" and 10 declared, the first call writes 3 bytes. The call at offset 3
            // returns false, so the connection ends after 3 of 10 bytes.
            if (declared_ > body_.size()) {
                // Promise more than is sent, then drop the connection.
                std::string part = body_;
                res.set_content_provider(declared_, contentType_, [part](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset < part.size()) sink.write(part.data() + offset, part.size() - offset);
                    return offset < part.size();
                });
                return;
            }
            res.set_content(body_, contentType_);
        };
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        // Port 0 is never requested: the OS picks a free port, which is known before listening
        // starts.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~TestServer() {
        // release_ is set before stop() so that hung handlers and stream loops exit; otherwise
        // join() could wait on them.
        release_ = true;
        server_.stop();
        thread_.join();
    }

    void reply(int status, std::string body, std::string type = "application/json") {
        std::lock_guard lock(mu_);
        // This clears any earlier replyCut length. location_ is left as it was.
        declared_ = 0;
        status_ = status;
        body_ = std::move(body);
        contentType_ = std::move(type);
    }
    // Sends `body` but announces `declaredLength` bytes, so the reader sees the connection end early.
    void replyCut(int status, std::string body, size_t declaredLength) {
        // reply() takes the lock itself, so the length is set under a second lock afterwards.
        reply(status, std::move(body));
        std::lock_guard lock(mu_);
        declared_ = declaredLength;
    }
    // Answers every request with `status` pointing to `location`.
    void redirect(int status, std::string location) {
        reply(status, "");
        std::lock_guard lock(mu_);
        location_ = std::move(location);
    }
    // Requests that ask for a stream get these server-sent events, `gap` apart; an
    // endless stream repeats them until the client stops reading.
    void stream(std::vector<std::string> events, std::chrono::milliseconds gap = {}, bool endless = false) {
        std::lock_guard lock(mu_);
        events_ = std::move(events);
        gap_ = gap;
        endless_ = endless;
    }
    // Requests that ask for a stream are turned down with 400; others get reply().
    void refuseStreaming() { refuseStream_ = true; }
    void hang() { hang_ = true; }
    std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    std::vector<SeenRequest> seen() {
        std::lock_guard lock(mu_);
        return seen_;
    }
    SeenRequest last() {
        std::lock_guard lock(mu_);
        return seen_.empty() ? SeenRequest{} : seen_.back();
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mu_;
    std::vector<SeenRequest> seen_;
    int status_ = 200;
    std::string body_ = "{}";
    std::string contentType_ = "application/json";
    std::string location_;
    size_t declared_ = 0;
    std::vector<std::string> events_;
    std::chrono::milliseconds gap_{0};
    bool endless_ = false;
    // These flags are atomic because the wait loop and the stream provider read them without mu_.
    std::atomic<bool> refuseStream_{false};
    std::atomic<bool> hang_{false}, release_{false};
};
