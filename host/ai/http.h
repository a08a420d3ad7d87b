#pragma once
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "service/call_context.h"

namespace pavu {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    std::string proxy;  // the proxy setting
    std::chrono::milliseconds timeout{0};  // whole request, from connecting to the last byte
    std::chrono::milliseconds idleLimit{0};  // longest wait for the next byte once connected
    size_t readCap = 0;  // body bytes kept; the rest is not read
    // When set, receives the body as it arrives (with the status and content type) instead
    // of HttpResponse::body; returning false stops reading, and the response counts as read.
    std::function<bool(long status, std::string_view contentType, std::string_view chunk)> onData;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::string location;  // where a redirect answer points
};

// The request could not be completed (connection, timeout, cancellation, protocol).
// `what()` is the user's message: the cause and the way out in Chinese, then a line
// "详情：" with the transport's own words.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends one request with a client of its own, following the proxy rule. Stops early when
// `ctx` ends. Throws TransportError; any HTTP status is a response. Redirects are not
// followed, so the request's keys reach only the address it names.
HttpResponse sendHTTP(const HttpRequest& req, const CallContext& ctx);

}  // namespace pavu
