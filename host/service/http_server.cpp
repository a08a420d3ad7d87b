/*
 * Serves HTTP/1.x on a loopback listener in two stages. A collector thread polls the listener and
 * the not-yet-complete connections without blocking, reads each head within a deadline and the
 * per-peer and overall caps, and turns each complete head into a Job on a bounded queue. Worker
 * threads take Jobs under mu_, switch the socket to blocking I/O with timeouts, and run the
 * handler through an HttpExchange, which reads the body and writes responses that always close the
 * connection. bind must come before start; stop stops the collector first, then empties the queue
 * and wakes or interrupts the workers.
 */
#include "http_server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace pavu {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#ifdef _WIN32
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
constexpr int kNoSignal = 0;
void closeSocket(SocketHandle s) { ::closesocket(s); }
int pollSockets(WSAPOLLFD* fds, size_t n, int ms) { return ::WSAPoll(fds, ULONG(n), ms); }
using PollFd = WSAPOLLFD;
void setNonBlocking(SocketHandle s, bool on) {
    u_long mode = on ? 1 : 0;
    ::ioctlsocket(s, FIONBIO, &mode);
}
void setTimeouts(SocketHandle s, std::chrono::milliseconds t) {
    DWORD ms = DWORD(t.count());
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
// WSAStartup runs once per process through the function-local static; its result is not checked
// here.
void startSockets() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
constexpr int kShutBoth = SD_BOTH, kShutWrite = SD_SEND;
bool wouldBlock() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }
#else
constexpr SocketHandle kNoSocket = -1;
constexpr int kNoSignal = MSG_NOSIGNAL;
void closeSocket(SocketHandle s) { ::close(s); }
int pollSockets(pollfd* fds, size_t n, int ms) { return ::poll(fds, nfds_t(n), ms); }
using PollFd = pollfd;
void setNonBlocking(SocketHandle s, bool on) {
    int flags = ::fcntl(s, F_GETFL, 0);
    ::fcntl(s, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}
void setTimeouts(SocketHandle s, std::chrono::milliseconds t) {
    // 10s becomes {10, 0}; a timeout of 1500ms would become {1, 500000}.
    timeval tv{time_t(t.count() / 1000), suseconds_t(t.count() % 1000 * 1000)};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
void startSockets() {}
constexpr int kShutBoth = SHUT_RDWR, kShutWrite = SHUT_WR;
// EINTR counts as "not yet", so an interrupted recv in readHead leaves the connection pending for
// the next poll instead of closing it.
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
#endif

// A worker's reads and writes that make no progress for this long end the request.
constexpr auto kIoTimeout = 10s;
// Bounds the bytes readLine buffers while looking for a line end, for chunk-size and trailer
// lines.
constexpr size_t kMaxChunkLine = 4096;

// Any status not listed gets the generic text "Status".
const char* reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Status";
    }
}

// A short refusal written without waiting: the client may not be reading at all.
void refuseNow(SocketHandle s, int status) {
    // The reason text is also the body, so Content-Length is its length.
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                       "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(std::strlen(reason(status))) +
                       "\r\nConnection: close\r\nReferrer-Policy: no-referrer\r\n\r\n" + reason(status);
    // Non-blocking, so the send never waits; whatever does not fit in the socket buffer is dropped
    // before the socket is closed.
    setNonBlocking(s, true);
    ::send(s, text.data(), int(text.size()), kNoSignal);
    ::shutdown(s, kShutWrite);
    closeSocket(s);
}

// Renders IPv4 peers only; on failure, or for another family, the result is empty, and all such
// connections then share one entry in the per-peer cap.
std::string peerOf(SocketHandle s) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    return text;
}

}  // namespace

HttpExchange::HttpExchange(SocketHandle sock, RequestHead head, std::string bodyStart)
    : sock_(sock), head_(std::move(head)), in_(std::move(bodyStart)), headOnly_(head_.method == "HEAD") {}

HttpExchange::~HttpExchange() = default;

// Sends at most 1 MiB per call. kNoSignal makes a closed peer return an error rather than raise
// SIGPIPE; an error or a send timeout returns false.
bool HttpExchange::sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = ::send(sock_, bytes.data(), int(std::min<size_t>(bytes.size(), 1 << 20)), kNoSignal);
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// Blocks for up to kIoTimeout and appends up to 16 KiB. Returns false on close, error or timeout.
bool HttpExchange::fill() {
    char buf[16 * 1024];
    auto n = ::recv(sock_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in_.append(buf, size_t(n));
    return true;
}

// Returns false if more than kMaxChunkLine bytes arrive without a '\n', or if the connection ends
// first.
bool HttpExchange::readLine(std::string& line) {
    size_t nl;
    while ((nl = in_.find('\n')) == std::string::npos) {
        if (in_.size() > kMaxChunkLine || !fill()) return false;
    }
    line = in_.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    in_.erase(0, nl + 1);
    return true;
}

// Always consumes all n bytes, even past cap, so that any later chunk lines stay in step. Once the
// total would exceed cap, text is emptied and its memory released, and the rest is discarded.
// Example: cap 10, text holding 8, take 5: 5 > 10 - 8, so tooLarge.
bool HttpExchange::readExactly(size_t n, size_t cap, std::string& text, bool& tooLarge) {
    while (n > 0) {
        if (in_.empty() && !fill()) return false;
        size_t take = std::min(n, in_.size());
        tooLarge = tooLarge || take > cap - std::min(cap, text.size());
        if (tooLarge) std::string().swap(text);
        else text.append(in_, 0, take);
        in_.erase(0, take);
        n -= take;
    }
    return true;
}

// Returns Broken for bad or conflicting framing, TooLarge when the body passed `cap` (text then
// empty), and Read otherwise. No Content-Length and no Transfer-Encoding means an empty body.
HttpExchange::Body HttpExchange::readBody(size_t cap, std::string& text) {
    text.clear();
    const std::string length = head_.header("Content-Length"), coding = head_.header("Transfer-Encoding");
    if (!length.empty() && !coding.empty()) return Body::Broken;  // read two ways by two readers
    // Sent before reading so a client waiting for it sends its body; the value is compared
    // exactly, case included.
    if (head_.header("Expect") == "100-continue") sendAll("HTTP/1.1 100 Continue\r\n\r\n");
    bool tooLarge = false;
    if (!coding.empty()) {
        if (coding != "chunked") return Body::Broken;
        std::string line;
        while (true) {
            if (!readLine(line)) return Body::Broken;
            // Reads the hex size up to the first non-hex character, so an extension such as "1a;x"
            // gives 26. At most 15 digits (60 bits) keeps size from overflowing.
            size_t size = 0, digits = 0;
            for (char c : line) {
                int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (v < 0) break;
                if (++digits > 15) return Body::Broken;
                size = size * 16 + size_t(v);
            }
            if (digits == 0) return Body::Broken;
            // The zero-size chunk ends the data; trailer lines follow.
            if (size == 0) break;
            // Each chunk's data must be followed by an empty line.
            if (!readExactly(size, cap, text, tooLarge) || !readLine(line) || !line.empty()) return Body::Broken;
        }
        do {  // trailer lines, up to the blank one
            if (!readLine(line)) return Body::Broken;
        } while (!line.empty());
    } else if (!length.empty()) {
        // Only 1 to 15 decimal digits, with no sign or blanks, so stoull cannot fail or overflow.
        if (length.size() > 15 || !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Body::Broken;
        const size_t declared = std::stoull(length);
        // Reserves only a size within cap, so a declared size cannot make the host allocate beyond
        // the cap.
        if (declared <= cap) text.reserve(declared);  // no doubling on the way
        if (!readExactly(declared, cap, text, tooLarge)) return Body::Broken;
    }
    return tooLarge ? Body::TooLarge : Body::Read;
}

// Ends with the last header but no blank line; respond adds Content-Length and beginStream adds
// the chunked framing before the blank line.
std::string HttpExchange::responseHead(int status, std::string_view contentType, const HttpHeaders& extra) const {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    head += "Content-Type: ";
    head += contentType;
    head += "\r\nConnection: close\r\nReferrer-Policy: no-referrer\r\n";
    for (const auto& [name, value] : extra) head += name + ": " + value + "\r\n";
    return head;
}

void HttpExchange::respond(int status, std::string_view contentType, std::string_view body, const HttpHeaders& extra) {
    // For HEAD, Content-Length still states the full body size while the body itself is left out.
    std::string out = responseHead(status, contentType, extra) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (!headOnly_) out += body;
    sendAll(out);
}

bool HttpExchange::beginStream(std::string_view contentType, const HttpHeaders& extra) {
    // A HEAD response ends its head without chunked framing; write then returns false, which tells
    // the stream's writer to stop.
    return sendAll(responseHead(200, contentType, extra) + (headOnly_ ? "\r\n" : "Transfer-Encoding: chunked\r\n\r\n"));
}

bool HttpExchange::write(std::string_view piece) {
    if (headOnly_) return false;  // nothing to stream: the request is done
    if (piece.empty()) return true;
    char size[24];
    // A 300-byte piece is framed as "12c\r\n", the piece, then "\r\n". Empty pieces are skipped
    // above because a zero-size chunk would end the stream.
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    return sendAll(std::string(size) + std::string(piece) + "\r\n");
}

void HttpExchange::endStream() {
    if (!headOnly_) sendAll("0\r\n\r\n");
}

HttpServer::HttpServer(Handler handler, Options options)
    : handler_(std::move(handler)), options_(std::move(options)), listener_(kNoSocket) {}

HttpServer::~HttpServer() { stop(); }

// Returns the bound port, which is the system's choice when `port` is 0, or 0 on failure. Binds on
// the loopback address only.
int HttpServer::bind(int port) {
    startSockets();
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ == kNoSocket) return 0;
    // The port is ours alone: without SO_REUSEPORT a second listener on it fails to bind
    // instead of sharing the connections (and the token) with us.
    int yes = 1;
#ifdef _WIN32
    ::setsockopt(listener_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // restarts bind past old connections
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 512) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        closeSocket(listener_);
        listener_ = kNoSocket;
        return 0;
    }
    // Non-blocking so that accept returns kNoSocket once no connection is waiting.
    setNonBlocking(listener_, true);
    return ntohs(addr.sin_port);
}

// Needs a successful bind first: the collector polls listener_ from its first loop.
void HttpServer::start() {
    for (size_t i = 0; i < options_.workers; i++) workers_.emplace_back([this] { work(); });
    collector_ = std::thread([this] { collectHeads(); });
}

void HttpServer::stop() {
    // exchange lets only the first call proceed; later calls, including the one from the
    // destructor, return at once.
    if (stopping_.exchange(true)) return;
    // Joined before the queue is cleared so no new Job can be dispatched afterwards.
    if (collector_.joinable()) collector_.join();
    {
        std::lock_guard lock(mu_);
        // Shutting down active sockets makes a worker blocked in recv or send return, so the join
        // below finishes; the worker still closes its own socket. Queued jobs are closed with no
        // response.
        for (SocketHandle s : active_) ::shutdown(s, kShutBoth);
        for (Job& job : queue_) closeSocket(job.sock);
        queue_.clear();
        cv_.notify_all();
    }
    for (auto& w : workers_) w.join();
    workers_.clear();
    if (listener_ != kNoSocket) closeSocket(listener_);
    listener_ = kNoSocket;
}

void HttpServer::accept(std::vector<Pending>& pending, uint64_t& order) {
    // A few at a time, so that a flood of new connections cannot push out a waiting one
    // before its head has been looked at.
    for (int i = 0; i < 32; i++) {
        SocketHandle s = ::accept(listener_, nullptr, nullptr);
        if (s == kNoSocket) return;
        setNonBlocking(s, true);
        // Each connection gets its head deadline, a sequence number for picking the oldest, and
        // its own reader.
        Pending p{s, peerOf(s), Clock::now() + options_.headDeadline, order++, RequestHeadReader(options_.limits)};
        // Past a cap the longest waiting connection goes: an idle one has had its time,
        // and a new one may be the page's.
        auto evictOldest = [&](auto&& pred) {
            auto oldest = pending.end();
            for (auto it = pending.begin(); it != pending.end(); ++it)
                if (pred(*it) && (oldest == pending.end() || it->order < oldest->order)) oldest = it;
            if (oldest == pending.end()) return;
            refuseNow(oldest->sock, 503);
            pending.erase(oldest);
        };
        // The per-peer cap is applied first, evicting that peer's oldest pending connection, then
        // the overall cap evicts the oldest of all.
        if (size_t(std::count_if(pending.begin(), pending.end(), [&](const Pending& q) { return q.peer == p.peer; })) >=
            options_.pendingHeadsPerPeer)
            evictOldest([&](const Pending& q) { return q.peer == p.peer; });
        if (pending.size() >= options_.pendingHeads) evictOldest([](const Pending&) { return true; });
        // Tries the head at once, since its bytes may already be there; readHead returning true
        // means the connection is dispatched, refused or closed and must not be kept.
        if (!readHead(p)) pending.push_back(std::move(p));
    }
}

// Returns false while the head is incomplete and the socket has no more bytes yet. Otherwise the
// socket is handed on, refused or closed, and true is returned.
bool HttpServer::readHead(Pending& p) {
    char buf[4096];
    HeadScan scan;
    while (scan.status == 0) {
        // Asks for no more than the reader has room for, so nothing past maxBytes is read here.
        auto n = ::recv(p.sock, buf, int(std::min(sizeof buf, p.reader.room())), 0);
        if (n < 0 && wouldBlock()) return false;  // nothing more yet
        // 0 means the peer closed the connection, and a negative value another error: either way
        // it is dropped without a response.
        if (n <= 0) {
            closeSocket(p.sock);
            return true;
        }
        scan = p.reader.add(std::string_view(buf, size_t(n)));
    }
    if (scan.status != 200) {
        refuseNow(p.sock, scan.status);
        return true;
    }
    // Workers use blocking I/O, with kIoTimeout ending any read or write that stalls.
    setNonBlocking(p.sock, false);
    setTimeouts(p.sock, kIoTimeout);
    bool urgent = options_.urgent && options_.urgent(scan.head);
    // Bytes read past the head are the body's start and travel with the Job.
    dispatch(Job{p.sock, std::move(scan.head), std::string(p.reader.rest()), urgent});
    return true;
}

void HttpServer::collectHeads() {
    std::vector<Pending> pending;
    uint64_t order = 0;
    std::vector<PollFd> fds;
    while (!stopping_) {
        fds.assign(1, PollFd{});
        fds[0].fd = listener_;
        fds[0].events = POLLIN;
        for (const Pending& p : pending) {
            PollFd f{};
            f.fd = p.sock;
            f.events = POLLIN;
            fds.push_back(f);
        }
        // A short wait: stop and the head deadlines are checked at least this often.
        pollSockets(fds.data(), fds.size(), 100);
        // fds[i + 1] belongs to pending[i], which is why accept runs only after this pass: new
        // connections have no entry in fds yet.
        std::vector<Pending> still;
        const auto now = Clock::now();
        for (size_t i = 0; i < pending.size(); i++) {
            Pending& p = pending[i];
            // A connection with activity that is still incomplete falls through to the deadline
            // check.
            if (fds[i + 1].revents != 0 && readHead(p)) continue;
            if (now >= p.deadline) {
                refuseNow(p.sock, 408);
                continue;
            }
            still.push_back(std::move(p));
        }
        pending = std::move(still);
        if (fds[0].revents & POLLIN) accept(pending, order);
    }
    // At stop, connections whose heads are still pending are closed without a response.
    for (Pending& p : pending) closeSocket(p.sock);
}

void HttpServer::dispatch(Job job) {
    std::unique_lock lock(mu_);
    // Idle workers count as extra room because they are about to take jobs: with queue 8 and 2
    // idle workers, 10 jobs fit.
    if (queue_.size() >= options_.queue + idle_) {
        // Full: a request of the page's own takes the place of the newest other one.
        auto other = std::find_if(queue_.rbegin(), queue_.rend(), [](const Job& j) { return !j.urgent; });
        if (!job.urgent || other == queue_.rend()) {
            lock.unlock();
            refuseNow(job.sock, 503);
            return;
        }
        SocketHandle dropped = other->sock;
        // std::next(other).base() is the forward iterator to the element `other` points at. The
        // dropped socket is refused while the lock is held; refuseNow does not wait.
        queue_.erase(std::next(other).base());
        refuseNow(dropped, 503);
    }
    if (job.urgent) {
        // An urgent job goes after the urgent ones already queued and before the first non-urgent
        // one, so urgent jobs stay first-in first-out.
        auto firstOther = std::find_if(queue_.begin(), queue_.end(), [](const Job& j) { return !j.urgent; });
        queue_.insert(firstOther, std::move(job));
    } else {
        queue_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void HttpServer::work() {
    while (true) {
        std::unique_lock lock(mu_);
        // idle_ counts only the workers waiting here, for the capacity check in dispatch.
        idle_++;
        cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        idle_--;
        if (stopping_) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Recorded so stop can shut this socket down while the handler runs.
        active_.insert(job.sock);
        lock.unlock();
        try {
            HttpExchange exchange(job.sock, std::move(job.head), std::move(job.bodyStart));
            handler_(exchange);
        } catch (const std::exception& e) {
            std::cerr << "browser mode: a request failed: " << e.what() << std::endl;
        }
        lock.lock();
        active_.erase(job.sock);
        lock.unlock();
        ::shutdown(job.sock, kShutWrite);
        closeSocket(job.sock);
    }
}

}  // namespace pavu
