#pragma once
#include <QString>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "call_runner.h"
#include "http_server.h"
#include "json.h"

namespace pavu {

// What browser mode does with one request, apart from the sockets.

// Why a request is turned away before its body is read.
struct Refusal {
    int status = 0;
    std::string message;
};
// Only `allowedHost` is served (no DNS rebinding), only GET and HEAD besides a call or a
// cancel, and those only with "Authorization: Bearer <token>". Empty when the request may go on.
std::optional<Refusal> screenRequest(const std::string& method, const std::string& path, const std::string& host,
                                     const std::string& authorization, const std::string& allowedHost,
                                     const std::string& token);
// Compares in time independent of where the texts differ; an empty token matches nothing.
bool tokenMatches(const std::string& candidate, const std::string& token);

// A call's body, {"method": text, "args": [...], "id": text}; `error` says why it is
// refused (400). An id longer than 64 bytes is dropped: the call cannot be cancelled.
struct CallBody {
    std::string method;
    Json args;
    std::string id;
    std::string error;
};
CallBody readCallBody(std::string_view text);
// The id in a cancel request's body, {"id": text}; empty when the body is not one.
std::optional<std::string> readCancelId(std::string_view text);

// Browser mode: the Studio surface over HTTP on 127.0.0.1 with a per-start token, and the
// page's files with a runtime script that speaks it.
class HttpBridge {
public:
    static constexpr size_t kMaxCallBytes = 256u << 20;

    // `pageRoot`: folder or resource prefix of the page's files. A call body over
    // `maxCallBytes` is refused (413).
    HttpBridge(const MethodTable& methods, QString pageRoot, std::string token, size_t maxCallBytes = kMaxCallBytes);
    ~HttpBridge();

    // Binds 127.0.0.1:`port` (0: any free port) for itself alone and serves on a thread of
    // its own. Throws pavu::Error when the port cannot be bound (taken, say).
    void start(int port);
    void stop();
    int port() const { return port_; }
    std::string url() const;

    // Any thread: sent to every open event stream.
    void sendEvent(const std::string& name, const Json& payload);

    // 128 random bits as hex.
    static std::string newToken();

private:
    struct Subscriber {
        std::mutex mu;
        std::condition_variable cv;
        std::deque<std::string> queue;
    };

    void serve(HttpExchange& ex);
    void serveCall(HttpExchange& ex);
    void serveCancel(HttpExchange& ex);
    void serveEvents(HttpExchange& ex);
    bool carriesToken(const RequestHead& head) const;

    CallRunner runner_;
    QString pageRoot_;
    std::string token_;
    size_t maxCallBytes_;
    int port_ = 0;
    std::unique_ptr<HttpServer> server_;
    std::mutex subsMu_;
    std::set<std::shared_ptr<Subscriber>> subs_;
    // Calls the page named, so it can abandon them: browsers keep reading an abandoned
    // response to reuse the connection, so a closed connection cannot be relied on.
    std::mutex namedMu_;
    std::map<std::string, uint64_t> named_;
    std::atomic<bool> stopping_{false};
};

}  // namespace pavu
