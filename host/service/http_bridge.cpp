/*
 * Serves the page and its method calls over HTTP on 127.0.0.1. Each request is screened for its
 * Host header, and POSTs for a bearer token. POST /api/call runs the method through CallRunner,
 * sending blanks as a heartbeat until the outcome is written. /api/cancel stops a call by the id
 * the page gave it, and /api/events holds an event stream that sendEvent feeds. Other GETs return
 * the runtime script or page files. stop wakes streams, cancels calls and shuts the server down.
 */
#include "http_bridge.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>

#include <openssl/rand.h>

#include "error.h"
#include "json_reader.h"
#include "page_files.h"

namespace pavu {

namespace {

using namespace std::chrono_literals;

// A call whose client stays silent gets a blank every second, an event stream a comment;
// JSON allows leading white space, and a failed write means the page went away, so a
// closed connection frees its thread within a second or two.
constexpr auto kHeartbeat = 1s;

// Every request being served holds a thread; event streams may take only part of them, so
// calls and page files are always served.
constexpr size_t kConnectionThreads = 64;
// With 64 connection threads, at most 16 streams leave 48 for calls and files.
constexpr size_t kMaxEventStreams = 16;
// Longer ids are dropped; such a call still runs but cannot be cancelled by id.
constexpr size_t kMaxCallIdLength = 64;
constexpr size_t kMaxCancelBytes = 4096;

// Replaces what is not UTF-8 instead of throwing: a message may carry bytes from outside
// (a server's status line, a folder name).
std::string errorBody(const std::string& message) {
    // With replace, invalid UTF-8 becomes U+FFFD instead of dump throwing.
    return Json{{"error", message}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void refuse(HttpExchange& ex, int status, const std::string& message) {
    ex.respond(status, "application/json", errorBody(message));
}

// A missing resource yields an empty script, which is still served with 200.
QByteArray runtimeScript() {
    QFile f(":/pavu-runtime/http_runtime.js");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Shared by the serving thread and the worker's done callback; shared ownership keeps it alive for
// whichever finishes last.
struct PendingCall {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    CallOutcome out;
};

}  // namespace

// ORs the XOR of every byte, so the time taken does not depend on where the first difference lies.
// Unequal sizes fail, and an empty token never matches.
bool tokenMatches(const std::string& candidate, const std::string& token) {
    if (candidate.size() != token.size() || token.empty()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(candidate[i] ^ token[i]);
    return diff == 0;
}

std::optional<Refusal> screenRequest(const std::string& method, const std::string& path, const std::string& host,
                                     const std::string& authorization, const std::string& allowedHost,
                                     const std::string& token) {
    if (host != allowedHost) return Refusal{403, "forbidden host"};
    // Only these two POST paths exist; any other method except GET and HEAD gets 405. GETs need no
    // token here, and serveEvents checks its own.
    const bool takesBody = method == "POST" && (path == "/api/call" || path == "/api/cancel");
    if (!takesBody && method != "GET" && method != "HEAD") return Refusal{405, "method not allowed"};
    const std::string prefix = "Bearer ";
    if (takesBody && (!authorization.starts_with(prefix) || !tokenMatches(authorization.substr(prefix.size()), token)))
        return Refusal{401, "unauthorized"};
    return std::nullopt;
}

CallBody readCallBody(std::string_view text) {
    CallBody out;
    Json body = parseJson(text);
    if (body.is_discarded() || !body.is_object() || !body.contains("method") || !body["method"].is_string()) {
        out.error = "the body must be {\"method\": text, \"args\": [...]}";
        return out;
    }
    // A missing args becomes an empty array.
    out.args = body.value("args", Json::array());
    if (!out.args.is_array()) {
        out.error = "args must be an array";
        return out;
    }
    out.method = body["method"].get<std::string>();
    // An id that is not a string or is too long is ignored rather than refused.
    if (body.contains("id") && body["id"].is_string() && body["id"].get_ref<const std::string&>().size() <= kMaxCallIdLength)
        out.id = body["id"].get<std::string>();
    return out;
}

std::optional<std::string> readCancelId(std::string_view text) {
    Json body = parseJson(text);
    if (body.is_discarded() || !body.is_object() || !body.contains("id") || !body["id"].is_string()) return std::nullopt;
    return body["id"].get<std::string>();
}

HttpBridge::HttpBridge(const MethodTable& methods, QString pageRoot, std::string token, size_t maxCallBytes)
    : runner_(methods), pageRoot_(std::move(pageRoot)), token_(std::move(token)), maxCallBytes_(maxCallBytes) {}

HttpBridge::~HttpBridge() { stop(); }

// Takes 16 bytes from OpenSSL, or from std::random_device if that fails, and encodes them as 32
// lowercase hex characters.
std::string HttpBridge::newToken() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string HttpBridge::url() const {
    // Carries the token in the query so the page's first load can present it.
    return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}


// The token counts from either the Authorization header or ?token=.
bool HttpBridge::carriesToken(const RequestHead& head) const {
    const std::string auth = head.header("Authorization"), prefix = "Bearer ";
    return (auth.starts_with(prefix) && tokenMatches(auth.substr(prefix.size()), token_)) ||
           tokenMatches(head.queryParam("token"), token_);
}

void HttpBridge::start(int port) {
    HttpServer::Options options;
    options.workers = kConnectionThreads;
    // The page's own requests are served first when many arrive at once.
    options.urgent = [this](const RequestHead& head) { return carriesToken(head); };
    server_ = std::make_unique<HttpServer>([this](HttpExchange& ex) { serve(ex); }, std::move(options));
    port_ = server_->bind(port);
    // Drops the server on failure, so stop() after the throw does nothing.
    if (port_ <= 0) {
        port_ = 0;
        server_.reset();
        throw Error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    server_->start();
}

// Order matters. stopping_ and the wake-ups end event and heartbeat loops, and cancelling asks
// workers to return before the server stops. Workers then get up to two seconds.
void HttpBridge::stop() {
    if (!server_) return;
    stopping_ = true;
    {
        std::lock_guard lock(subsMu_);
        for (auto& s : subs_) s->cv.notify_all();
    }
    runner_.cancelAll();
    server_->stop();
    runner_.waitIdle(2s);
    server_.reset();
}

void HttpBridge::sendEvent(const std::string& name, const Json& payload) {
    // One SSE frame: dump(-1) writes no newlines, so the data fits one line, and a blank line ends
    // the frame.
    std::string frame = "event: " + name + "\ndata: " + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
    std::lock_guard lock(subsMu_);
    for (auto& s : subs_) {
        // Lock order is subsMu_ then the subscriber's mutex; serveEvents releases its subscriber's
        // mutex before taking subsMu_.
        std::lock_guard l(s->mu);
        s->queue.push_back(frame);
        s->cv.notify_all();
    }
}

void HttpBridge::serve(HttpExchange& ex) {
    const RequestHead& req = ex.request();
    // Every check comes before any body is read.
    auto refusal = screenRequest(req.method, req.path, req.header("Host"), req.header("Authorization"),
                                 "127.0.0.1:" + std::to_string(port_), token_);
    if (refusal) return refuse(ex, refusal->status, refusal->message);
    // screenRequest lets POST through only on two paths, so any POST other than /api/call is
    // /api/cancel.
    if (req.method == "POST") return req.path == "/api/call" ? serveCall(ex) : serveCancel(ex);
    if (req.path == "/api/events") return serveEvents(ex);
    if (req.path == "/pavu-runtime.js") {
        QByteArray js = runtimeScript();
        return ex.respond(200, "text/javascript; charset=utf-8", std::string_view(js.constData(), size_t(js.size())),
                          {{"Cache-Control", "no-store"}});
    }
    auto file = readPageFile(pageRoot_, QString::fromStdString(req.path),
                             QByteArrayLiteral("<script src=\"/pavu-runtime.js\"></script>"));
    if (!file) return ex.respond(404, "text/plain", "not found");
    ex.respond(200, file->mimeType.toStdString(), std::string_view(file->body.constData(), size_t(file->body.size())),
               {{"Content-Security-Policy", pageCsp().toStdString()},
                {"X-Content-Type-Options", "nosniff"},
                {"Cache-Control", "no-cache"}});
}

void HttpBridge::serveCall(HttpExchange& ex) {
    std::string text;
    switch (ex.readBody(maxCallBytes_, text)) {
        case HttpExchange::Body::Read: break;
        case HttpExchange::Body::TooLarge:
            // Sizes are shown in whole MB: 16777216 bytes reads "16 MB", and a limit under 1 MB
            // reads "0 MB".
            return refuse(ex, 413, "the call is larger than " + std::to_string(maxCallBytes_ >> 20) + " MB");
        case HttpExchange::Body::Broken: return refuse(ex, 400, "the request body is malformed");
    }
    CallBody body = readCallBody(text);
    // Frees the request text before the possibly long wait for the outcome.
    std::string().swap(text);
    if (!body.error.empty()) return refuse(ex, 400, body.error);
    const std::string id = body.id;
    auto call = std::make_shared<PendingCall>();
    uint64_t ticket = runner_.start(body.method, std::move(body.args), [call](CallOutcome out) {
        std::lock_guard lock(call->mu);
        call->out = std::move(out);
        call->done = true;
        call->cv.notify_all();
    });
    // Named only after start, so a cancel arriving earlier finds no id and reports false.
    if (!id.empty()) {
        std::lock_guard lock(namedMu_);
        named_[id] = ticket;
    }
    // Status 200 goes out before the outcome is known, so failures travel in the body as {"error":
    // ...}.
    bool alive = ex.beginStream("application/json", {{"Cache-Control", "no-store"}});
    std::unique_lock lock(call->mu);
    // Wakes once a second. When the call is not done it writes a space, and a failed write or
    // stopping_ ends the wait and cancels the call.
    while (alive && !call->cv.wait_for(lock, kHeartbeat, [&] { return call->done; })) {
        lock.unlock();
        alive = !stopping_ && ex.write(" ");
        lock.lock();
    }
    if (alive) {
        const CallOutcome& out = call->out;
        std::string reply = out.ok ? Json{{"result", out.result}}.dump(-1, ' ', false, Json::error_handler_t::replace)
                                   : errorBody(out.error);
        lock.unlock();
        ex.write(reply);
        ex.endStream();
    } else {
        lock.unlock();
        // The worker still runs done later; the lambda's copy of call keeps the PendingCall alive.
        runner_.cancel(ticket);
    }
    if (id.empty()) return;
    std::lock_guard named(namedMu_);
    // Erases only this call's own entry; a later call that reused the id keeps its mapping.
    if (auto it = named_.find(id); it != named_.end() && it->second == ticket) named_.erase(it);
}

void HttpBridge::serveCancel(HttpExchange& ex) {
    std::string text;
    // Both an oversized and a broken body get 413.
    if (ex.readBody(kMaxCancelBytes, text) != HttpExchange::Body::Read)
        return refuse(ex, 413, "the cancel request is too large");
    auto id = readCancelId(text);
    if (!id) return refuse(ex, 400, "the body must be {\"id\": text}");
    std::optional<uint64_t> ticket;
    {
        std::lock_guard lock(namedMu_);
        if (auto it = named_.find(*id); it != named_.end()) ticket = it->second;
    }
    if (ticket) runner_.cancel(*ticket);
    // Reports whether the id was known, not whether the call has stopped.
    ex.respond(200, "application/json", Json{{"result", ticket.has_value()}}.dump());
}

void HttpBridge::serveEvents(HttpExchange& ex) {
    // The token must come in the query, because a browser EventSource cannot set headers.
    if (!tokenMatches(ex.request().queryParam("token"), token_)) return refuse(ex, 401, "unauthorized");
    auto sub = std::make_shared<Subscriber>();
    {
        std::lock_guard lock(subsMu_);
        // The count check and the insert share one lock, so the cap holds under concurrent
        // requests.
        if (subs_.size() >= kMaxEventStreams) return refuse(ex, 503, "too many event streams");
        subs_.insert(sub);
    }
    bool alive = ex.beginStream("text/event-stream", {{"Cache-Control", "no-store"}});
    while (alive && !stopping_) {
        std::unique_lock lock(sub->mu);
        sub->cv.wait_for(lock, kHeartbeat, [&] { return !sub->queue.empty() || stopping_; });
        std::deque<std::string> frames;
        frames.swap(sub->queue);
        lock.unlock();
        // A wake with nothing queued sends an SSE comment; its write doubles as the liveness
        // check.
        if (frames.empty()) frames.push_back(": ping\n\n");
        for (const auto& f : frames) alive = alive && ex.write(f);
    }
    std::lock_guard lock(subsMu_);
    // Removal stops sendEvent from queuing frames for this stream.
    subs_.erase(sub);
}

}  // namespace pavu
