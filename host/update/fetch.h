#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "service/call_context.h"
#include "service/error.h"

namespace pavu::update {

using namespace std::chrono_literals;

struct FetchLimits {
    std::chrono::milliseconds headers = 30s;  // until the response headers arrive
    std::chrono::milliseconds stall = 60s;    // without body data
    std::vector<std::chrono::milliseconds> retryWaits = {1s, 3s};
    std::chrono::milliseconds retryAfterCap = 30s;
    int maxRedirects = 10;
};

// The context ended while the updater was working.
class Cancelled : public Error {
public:
    Cancelled() : Error("cancelled") {}
};

// Receives the body of a 200 response; returns false to stop reading (not a failure).
using BodySink = std::function<bool(const char* data, size_t size)>;

// HTTPS, or plain HTTP to this machine only.
bool allowedAddress(const std::string& url);

// GETs `url` under the updater's rules (address rule on every redirect, time limits,
// retries of busy or failed tries, cancellation) and streams the body into `sink`.
// The proxy follows the updater's proxy setting.
void fetch(const std::string& url, const CallContext& ctx, const FetchLimits& limits, const BodySink& sink);

// A time span the way it is printed in messages: "30s", "1.5s", "200ms".
std::string formatSpan(std::chrono::milliseconds d);

}  // namespace pavu::update
