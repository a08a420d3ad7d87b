/*
 * Downloads a URL with libcurl and feeds the body bytes to a sink. fetch handles redirects and
 * retries, and runs each single request through an Attempt. Attempt polls a multi handle, so
 * cancellation, a header deadline or a stall deadline can end the request. Redirects are followed
 * by hand so every hop is checked by allowedAddress, which admits HTTPS and plain HTTP to loopback
 * hosts only. formatSpan writes durations for error messages.
 */
#include "fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>

#include "platform/proxy.h"
#include "service/trim.h"

namespace pavu::update {

namespace {

using Clock = std::chrono::steady_clock;
const char* kUserAgent = "Pavu-Updater/1";

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isLoopbackHost(const std::string& host) {
    std::string h = lower(host);
    if (h == "localhost" || h == "[::1]" || h == "::1") return true;
    // 127.0.0.0/8 written as four decimal numbers.
    if (h.rfind("127.", 0) != 0) return false;
    int parts = 0;
    size_t i = 0;
    // The <= lets the part after the last dot be read, with j set to the string's size.
    while (i <= h.size()) {
        size_t j = h.find('.', i);
        if (j == std::string::npos) j = h.size();
        std::string p = h.substr(i, j - i);
        if (p.empty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), ::isdigit) || std::stoi(p) > 255)
            return false;
        parts++;
        i = j + 1;
    }
    return parts == 4;
}

enum class Outcome { Done, Status, Network, HeaderTimeout, Stalled, Cancelled, Redirect };

// One request without following redirects.
struct Attempt {
    const CallContext& ctx;
    const FetchLimits& limits;
    const BodySink& sink;
    Clock::time_point start = Clock::now(), lastData;
    bool headersDone = false, bodyStarted = false, sinkStopped = false;
    bool headerTimedOut = false, stalled = false, cancelled = false;
    std::string statusLine, retryAfter;
    long status = 0;
    std::exception_ptr sinkError;

    // Called once per header line, including the status line of each response when interim 1xx
    // responses come first. A new status line resets status and retryAfter. The blank line closing
    // a block with status 200 or more sets headersDone and starts the stall clock.
    static size_t onHeader(char* data, size_t size, size_t n, void* self) {
        auto* a = static_cast<Attempt*>(self);
        std::string line(data, size * n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            size_t sp = line.find(' ');
            a->statusLine = sp == std::string::npos ? "" : line.substr(sp + 1);
            a->status = std::atol(a->statusLine.c_str());
            a->retryAfter.clear();
        } else if (line.empty()) {
            if (a->status >= 200) {
                a->headersDone = true;
                a->lastData = Clock::now();
            }
        } else if (lower(line).rfind("retry-after:", 0) == 0) {
            // 12 is the length of "retry-after:".
            a->retryAfter = trimLine(std::string_view(line).substr(12));
        }
        return size * n;
    }

    static size_t onBody(char* data, size_t size, size_t n, void* self) {
        auto* a = static_cast<Attempt*>(self);
        // Returning less than was given makes libcurl abort with CURLE_WRITE_ERROR. run treats
        // that error as expected when the status is not 200.
        if (a->status != 200) return 0;  // error and redirect bodies are not read
        a->bodyStarted = true;
        a->lastData = Clock::now();
        try {
            if (!a->sink(data, size * n)) {
                a->sinkStopped = true;
                return 0;
            }
        } catch (...) {
            // The exception is stored and rethrown by run after the transfer, so it does not pass
            // through libcurl's C frames.
            a->sinkError = std::current_exception();
            return 0;
        }
        return size * n;
    }

    // Time limits and cancellation, checked between polls of the transfer.
    bool shouldEnd() {
        auto now = Clock::now();
        if (ctx.done()) cancelled = true;
        else if (!headersDone && now - start >= limits.headers) headerTimedOut = true;
        else if (headersDone && now - lastData >= limits.stall) stalled = true;
        return cancelled || headerTimedOut || stalled;
    }

    // Runs the transfer on a multi handle so that cancellation wakes it at once.
    CURLcode perform(CURL* c) {
        std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
        if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
        CURLcode rc = CURLE_OK;
        {
            // wakeup breaks the poll as soon as the token stops. Otherwise the poll returns within
            // 100ms, so shouldEnd runs at least that often.
            std::stop_callback wake(ctx.token(), [m = multi.get()] { curl_multi_wakeup(m); });
            while (true) {
                int running = 0;
                if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                    rc = CURLE_RECV_ERROR;
                    break;
                }
                if (!running) {
                    int left = 0;
                    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                        if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
                    break;
                }
                if (shouldEnd()) break;
                curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
            }
        }
        curl_multi_remove_handle(multi.get(), c);
        return rc;
    }

    // Results are checked in order: the stored sink exception, then cancellation, the two
    // timeouts, and a sink stop (Done even though curl reports a write error). After those come
    // other curl errors, then a redirect, then the status.
    Outcome run(const std::string& url, std::string& error, std::string& location) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) {
            error = "cannot start an HTTP client";
            return Outcome::Network;
        }
        char errbuf[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Attempt::onHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Attempt::onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
        applyProxy(c, updaterProxy(), url);

        CURLcode rc = perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (sinkError) std::rethrow_exception(sinkError);
        if (cancelled) return Outcome::Cancelled;
        if (headerTimedOut) return Outcome::HeaderTimeout;
        if (stalled) return Outcome::Stalled;
        if (sinkStopped) return Outcome::Done;
        if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && status != 200)) {
            error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
            return Outcome::Network;
        }
        // REDIRECT_URL gives the target even though FOLLOWLOCATION is off. A redirect without one
        // falls through to Status.
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            char* loc = nullptr;
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &loc);
            if (loc) {
                location = loc;
                return Outcome::Redirect;
            }
        }
        return status == 200 ? Outcome::Done : Outcome::Status;
    }
};

void refuseUnlessAllowed(const std::string& url) {
    if (!allowedAddress(url)) throw Error("refusing to download " + url + ": updates need HTTPS");
}

// Rate limiting and temporary server or gateway errors.
bool retryableStatus(long s) { return s == 429 || s == 500 || s == 502 || s == 503 || s == 504; }

}  // namespace

// Examples: 150 gives "150ms" and 20000 gives "20s". 1500 gives "1.5s". 1050 gives "1.05s": the
// fraction comes from 1050 as "050", with trailing zeros dropped.
std::string formatSpan(std::chrono::milliseconds d) {
    auto ms = d.count();
    if (ms < 1000) return std::to_string(ms) + "ms";
    std::string s = std::to_string(ms / 1000);
    if (ms % 1000) {
        std::string frac = std::to_string(1000 + ms % 1000).substr(1);
        while (frac.back() == '0') frac.pop_back();
        s += "." + frac;
    }
    return s + "s";
}

// A URL that cannot be parsed is refused.
bool allowedAddress(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char *scheme = nullptr, *host = nullptr;
    curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u.get(), CURLUPART_HOST, &host, 0);
    std::string s = scheme ? lower(scheme) : "", h = host ? host : "";
    curl_free(scheme);
    curl_free(host);
    return s == "https" || (s == "http" && isLoopbackHost(h));
}

// There is one attempt per retry wait plus one, so three retryWaits give four attempts. Each
// attempt starts again from the original url.
void fetch(const std::string& url, const CallContext& ctx, const FetchLimits& limits, const BodySink& sink) {
    const size_t tries = limits.retryWaits.size() + 1;
    for (size_t attempt = 0;; attempt++) {
        std::string current = url, error, retryAfter;
        bool retryable = false;
        for (int hops = 0;; hops++) {
            // Checked at every hop, so a redirect to a non-HTTPS address is refused.
            refuseUnlessAllowed(current);
            if (ctx.done()) throw Cancelled();
            Attempt a{ctx, limits, sink};
            std::string location;
            Outcome o = a.run(current, error, location);
            if (o == Outcome::Done) return;
            if (o == Outcome::Cancelled) throw Cancelled();
            if (o == Outcome::Stalled) throw Error("the download stalled: the connection sent nothing");
            if (o == Outcome::Redirect) {
                // Going past maxRedirects throws at once, without a retry.
                if (hops + 1 > limits.maxRedirects)
                    throw Error("GET " + url + ": stopped after " + std::to_string(limits.maxRedirects) + " redirects");
                current = location;
                continue;
            }
            if (o == Outcome::HeaderTimeout) {
                error = "GET " + current + ": no response within " + formatSpan(limits.headers);
                retryable = true;
            } else if (o == Outcome::Status) {
                error = "GET " + current + ": " + (a.statusLine.empty() ? std::to_string(a.status) : a.statusLine);
                retryable = retryableStatus(a.status);
                retryAfter = a.retryAfter;
            } else {
                error = "GET " + current + ": " + error;
                // A network error is retried only if no body bytes reached the sink, since the
                // sink would already hold part of the body.
                retryable = !a.bodyStarted;
            }
            break;
        }
        if (!retryable || attempt + 1 >= tries) throw Error(error);
        auto wait = limits.retryWaits[attempt];
        // Retry-After is used only in its seconds form, up to 9 digits. When it asks for more than
        // the planned wait, it replaces the wait, capped at retryAfterCap. Example: planned 2s,
        // "30" and a cap of 10s give 10s.
        if (!retryAfter.empty() && retryAfter.size() <= 9 &&
            std::all_of(retryAfter.begin(), retryAfter.end(), ::isdigit)) {
            auto asked = std::chrono::milliseconds(std::stoll(retryAfter) * 1000);
            if (asked > wait) wait = std::min(asked, limits.retryAfterCap);
        }
        // sleepFor returns false when cancelled during the wait.
        if (!ctx.sleepFor(wait)) throw Cancelled();
    }
}

}  // namespace pavu::update
