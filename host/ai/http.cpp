#include "http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/proxy.h"

namespace pavu {

namespace {

// A handshake that stalls longer than this fails even when the overall limit is longer.
constexpr std::chrono::milliseconds kConnectLimit{12000};

struct Transfer {
    size_t cap;
    std::string body;
};

size_t onWrite(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    size_t room = t->cap - t->body.size();
    if (len > room) {
        t->body.append(data, room);
        return 0;  // stop reading; what was read is used
    }
    t->body.append(data, len);
    return len;
}

// Runs the transfer; the context ending wakes the wait at once.
CURLcode perform(CURL* h, const CallContext& ctx) {
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode rc = CURLE_OK;
    {
        std::stop_callback wake(ctx.token(), [m = multi.get()] { curl_multi_wakeup(m); });
        int running = 1;
        while (running) {
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            if (ctx.done()) {
                rc = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (running && curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
        }
        if (rc == CURLE_OK) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) rc = msg->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), h);
    return rc;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResponse sendHTTP(const HttpRequest& req, const CallContext& ctx) {
    initCurlOnce();
    const std::string verb = req.method + " \"" + req.url + "\": ";
    if (ctx.done()) throw TransportError(verb + "context canceled");

    // curl would guess "http" for an address without a scheme and send the key in the clear.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, req.url.c_str(), 0) != CURLUE_OK)
        throw TransportError(verb + "unsupported protocol scheme or malformed address");

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw TransportError(verb + "cannot create HTTP client");
    CURL* h = curl.get();
    Transfer t{req.readCap ? req.readCap : SIZE_MAX, {}};
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_slist* headers = nullptr;
    for (const auto& line : req.headers) headers = curl_slist_append(headers, line.c_str());
    // curl would otherwise hold large bodies back for "Expect: 100-continue".
    headers = curl_slist_append(headers, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);

    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Requests carry API keys in headers of their own (x-api-key and the like), which curl
    // would send on to wherever a redirect points: redirects are answers, never followed.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
#ifdef _WIN32
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    if (req.timeout.count() > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(req.timeout, kConnectLimit).count()));
    } else {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectLimit.count()));
    }
    if (req.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    } else if (req.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
    const std::string proxy = applyProxy(h, req.proxy, req.url);

    CURLcode rc = perform(h, ctx);
    HttpResponse out;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
    char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) out.location = location;
    // Once the status has arrived, a failure while reading the body (the cap included) is
    // not reported: what was read is used.
    bool bodyFailure = out.status >= 200 && rc != CURLE_ABORTED_BY_CALLBACK;
    // An interim answer (100 Continue, say) that no final one followed is no answer.
    if (rc != CURLE_OK && rc != CURLE_ABORTED_BY_CALLBACK && out.status >= 100 && out.status < 200)
        throw TransportError(verb + "the server sent only an interim answer (HTTP " + std::to_string(out.status) +
                             ") and then no response (" + (errbuf[0] ? errbuf : curl_easy_strerror(rc)) + ")");
    if (rc != CURLE_OK && !bodyFailure) {
        if (rc == CURLE_ABORTED_BY_CALLBACK) throw TransportError(verb + "context canceled");
        const std::string cause = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        // A connection that never came about is named as such, with the proxy it went to:
        // the handshake limit ends it long before the request's own time is up.
        curl_off_t connected = 0, spent = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
        curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &spent);
        const std::string via = proxy.empty() ? "" : " through the proxy " + proxy;
        if (connected == 0 && (rc == CURLE_OPERATION_TIMEDOUT || !proxy.empty()))
            throw TransportError(verb + "no connection" + via + " (" + cause + ")");
        if (rc == CURLE_OPERATION_TIMEDOUT)
            throw TransportError(verb + "timeout after " + std::to_string((spent + 500'000) / 1'000'000) + "s (" + cause + ")");
        throw TransportError(verb + cause);
    }
    out.body = std::move(t.body);
    return out;
}

}  // namespace pavu
