#include "http_bridge.h"

#include <httplib.h>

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

// Every connection holds a thread while it is open; event streams may take only part of
// them, so calls and page files are always served.
constexpr int kConnectionThreads = 64;
constexpr size_t kMaxEventStreams = 16;
constexpr size_t kMaxCallIdLength = 64;
constexpr size_t kMaxCancelBytes = 4096;

// Replaces what is not UTF-8 instead of throwing: a message may carry bytes from outside
// (a server's status line, a folder name).
std::string errorBody(const std::string& message) {
    return Json{{"error", message}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads a body up to `cap` bytes. Past the cap the rest is still read, and dropped, so
// that the page gets the refusal instead of a reset connection.
bool readCapped(const httplib::ContentReader& read, size_t cap, std::string& text) {
    bool tooLarge = false;
    read([&](const char* data, size_t n) {
        tooLarge = tooLarge || n > cap - text.size();
        if (tooLarge) std::string().swap(text);
        else text.append(data, n);
        return true;
    });
    return !tooLarge;
}

void refuse(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(errorBody(message), "application/json");
}

// The port is ours alone: without SO_REUSEPORT a second listener on it fails to bind
// instead of sharing the connections (and the token) with us.
void exclusiveListener(socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // restarts bind past old connections
#endif
}

QByteArray runtimeScript() {
    QFile f(":/pavu-runtime/http_runtime.js");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct PendingCall {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    CallOutcome out;
};

}  // namespace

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
    out.args = body.value("args", Json::array());
    if (!out.args.is_array()) {
        out.error = "args must be an array";
        return out;
    }
    out.method = body["method"].get<std::string>();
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
    return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}


void HttpBridge::start(int port) {
    server_ = std::make_unique<httplib::Server>();
    server_->new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
    server_->set_socket_options(exclusiveListener);
    // One request per connection: the unread rest of a refused request (a body sent
    // without the token, say) is never taken for the next request, it goes with the
    // connection.
    server_->set_keep_alive_max_count(1);
    route();
    port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) {
        port_ = 0;
        throw Error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the loop runs would be missed and leave the loop running for good.
    while (!server_->is_running()) std::this_thread::sleep_for(1ms);
}

void HttpBridge::stop() {
    if (!server_) return;
    stopping_ = true;
    {
        std::lock_guard lock(subsMu_);
        for (auto& s : subs_) s->cv.notify_all();
    }
    runner_.cancelAll();
    server_->stop();
    if (thread_.joinable()) thread_.join();
    runner_.waitIdle(2s);
    server_.reset();
}

void HttpBridge::sendEvent(const std::string& name, const Json& payload) {
    std::string frame = "event: " + name + "\ndata: " + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
    std::lock_guard lock(subsMu_);
    for (auto& s : subs_) {
        std::lock_guard l(s->mu);
        s->queue.push_back(frame);
        s->cv.notify_all();
    }
}

void HttpBridge::route() {
    auto& svr = *server_;

    // Every check comes before any body is read.
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        auto refusal = screenRequest(req.method, req.path, req.get_header_value("Host"),
                                     req.get_header_value("Authorization"), "127.0.0.1:" + std::to_string(port_), token_);
        if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
        refuse(res, refusal->status, refusal->message);
        return httplib::Server::HandlerResponse::Handled;
    });

    svr.Post("/api/call", [this](const httplib::Request&, httplib::Response& res,
                                 const httplib::ContentReader& read) {
        std::string text;
        if (!readCapped(read, maxCallBytes_, text)) {
            refuse(res, 413, "the call is larger than " + std::to_string(maxCallBytes_ >> 20) + " MB");
            return;
        }
        CallBody body = readCallBody(text);
        if (!body.error.empty()) {
            refuse(res, 400, body.error);
            return;
        }
        const std::string id = body.id;
        auto call = std::make_shared<PendingCall>();
        uint64_t ticket = runner_.start(body.method, std::move(body.args), [call](CallOutcome out) {
            std::lock_guard lock(call->mu);
            call->out = std::move(out);
            call->done = true;
            call->cv.notify_all();
        });
        if (!id.empty()) {
            std::lock_guard lock(namedMu_);
            named_[id] = ticket;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "application/json",
            [this, call, ticket](size_t, httplib::DataSink& sink) {
                std::unique_lock lock(call->mu);
                while (!call->cv.wait_for(lock, kHeartbeat, [&] { return call->done; })) {
                    lock.unlock();
                    bool alive = !stopping_ && sink.write(" ", 1);
                    lock.lock();
                    if (!alive) {
                        runner_.cancel(ticket);
                        return false;
                    }
                }
                const CallOutcome& out = call->out;
                std::string text = out.ok ? Json{{"result", out.result}}.dump(-1, ' ', false, Json::error_handler_t::replace)
                                          : errorBody(out.error);
                lock.unlock();
                sink.write(text.data(), text.size());
                sink.done();
                return true;
            },
            [this, ticket, id](bool success) {
                if (!success) runner_.cancel(ticket);
                if (id.empty()) return;
                std::lock_guard lock(namedMu_);
                if (auto it = named_.find(id); it != named_.end() && it->second == ticket) named_.erase(it);
            });
    });

    svr.Post("/api/cancel", [this](const httplib::Request&, httplib::Response& res,
                                   const httplib::ContentReader& read) {
        std::string text;
        if (!readCapped(read, kMaxCancelBytes, text)) {
            refuse(res, 413, "the cancel request is too large");
            return;
        }
        auto id = readCancelId(text);
        if (!id) {
            refuse(res, 400, "the body must be {\"id\": text}");
            return;
        }
        std::optional<uint64_t> ticket;
        {
            std::lock_guard lock(namedMu_);
            if (auto it = named_.find(*id); it != named_.end()) ticket = it->second;
        }
        if (ticket) runner_.cancel(*ticket);
        res.set_content(Json{{"result", ticket.has_value()}}.dump(), "application/json");
    });

    svr.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
        if (!tokenMatches(req.get_param_value("token"), token_)) {
            res.status = 401;
            res.set_content(errorBody("unauthorized"), "application/json");
            return;
        }
        auto sub = std::make_shared<Subscriber>();
        {
            std::lock_guard lock(subsMu_);
            if (subs_.size() >= kMaxEventStreams) {
                refuse(res, 503, "too many event streams");
                return;
            }
            subs_.insert(sub);
        }
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, sub](size_t, httplib::DataSink& sink) {
                std::unique_lock lock(sub->mu);
                sub->cv.wait_for(lock, kHeartbeat, [&] { return !sub->queue.empty() || stopping_; });
                if (stopping_) return false;
                std::deque<std::string> frames;
                frames.swap(sub->queue);
                lock.unlock();
                if (frames.empty()) frames.push_back(": ping\n\n");
                for (const auto& f : frames)
                    if (!sink.write(f.data(), f.size())) return false;
                return true;
            },
            [this, sub](bool) {
                std::lock_guard lock(subsMu_);
                subs_.erase(sub);
            });
    });

    svr.Get("/pavu-runtime.js", [](const httplib::Request&, httplib::Response& res) {
        QByteArray js = runtimeScript();
        res.set_header("Cache-Control", "no-store");
        res.set_content(js.toStdString(), "text/javascript; charset=utf-8");
    });

    svr.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        auto file = readPageFile(pageRoot_, QString::fromStdString(req.path),
                                 QByteArrayLiteral("<script src=\"/pavu-runtime.js\"></script>"));
        if (!file) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_header("Content-Security-Policy", pageCsp().toStdString());
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-cache");
        res.set_content(file->body.toStdString(), file->mimeType.toStdString());
    });
}

}  // namespace pavu
