#pragma once
// A small HTTP/1.1 server for browser mode: one request per connection, on 127.0.0.1.
// Request heads are collected on one thread, bounded in size and time, before a request
// takes a worker; what cannot be served at once is refused (503) instead of queued for
// long, and requests the `urgent` test picks (the page's own) go first.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "http_head.h"

namespace pavu {

#ifdef _WIN32
using SocketHandle = uintptr_t;
#else
using SocketHandle = int;
#endif

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request and its response, on a worker thread. Every response closes the connection.
class HttpExchange {
public:
    HttpExchange(SocketHandle sock, RequestHead head, std::string bodyStart);
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    const RequestHead& request() const { return head_; }

    enum class Body { Read, TooLarge, Broken };
    // Reads the body (by Content-Length or chunked). Past `cap` the rest is still read and
    // dropped, so that the client gets the refusal instead of a reset connection.
    Body readBody(size_t cap, std::string& text);

    void respond(int status, std::string_view contentType, std::string_view body, const HttpHeaders& extra = {});
    // A response whose body is written piece by piece (chunked); false when the client is gone.
    bool beginStream(std::string_view contentType, const HttpHeaders& extra = {});
    bool write(std::string_view piece);
    void endStream();

private:
    bool sendAll(std::string_view bytes);
    bool fill();
    bool readLine(std::string& line);
    bool readExactly(size_t n, size_t cap, std::string& text, bool& tooLarge);
    std::string responseHead(int status, std::string_view contentType, const HttpHeaders& extra) const;

    SocketHandle sock_;
    RequestHead head_;
    std::string in_;  // received, not yet consumed
    bool headOnly_;
};

class HttpServer {
public:
    using Handler = std::function<void(HttpExchange&)>;
    struct Options {
        HeadLimits limits;
        std::chrono::milliseconds headDeadline{10'000};  // for the whole head
        size_t workers = 64;
        size_t queue = 64;               // complete requests waiting for a worker
        size_t pendingHeads = 256;       // connections whose head is still coming
        size_t pendingHeadsPerPeer = 128;
        std::function<bool(const RequestHead&)> urgent;
    };

    HttpServer(Handler handler, Options options);
    ~HttpServer();

    // Binds 127.0.0.1:`port` (0: any free port) for this server alone; the port, or 0
    // when it cannot be bound.
    int bind(int port);
    void start();
    // Ends every connection; returns when the workers are done.
    void stop();

private:
    struct Pending {
        SocketHandle sock;
        std::string peer;
        std::chrono::steady_clock::time_point deadline;
        uint64_t order;
        RequestHeadReader reader;
    };
    struct Job {
        SocketHandle sock;
        RequestHead head;
        std::string bodyStart;
        bool urgent;
    };

    void collectHeads();
    void accept(std::vector<Pending>& pending, uint64_t& order);
    // True when the connection is done with here (handed on or closed).
    bool readHead(Pending& p);
    void dispatch(Job job);
    void work();

    Handler handler_;
    Options options_;
    SocketHandle listener_;
    std::atomic<bool> stopping_{false};
    std::thread collector_;
    std::vector<std::thread> workers_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    size_t idle_ = 0;
    std::set<SocketHandle> active_;  // connections a worker serves, cut short on stop
};

}  // namespace pavu
