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

using Clock = std::chrono::steady_clock;

struct Transfer {
    CURL* h;
    size_t cap;
    std::string body;
    const HttpRequest* req;
    Clock::time_point lastByte = Clock::now();
    bool stalled = false;  // ended for want of new bytes, not by the overall limit
};

size_t onWrite(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    t->lastByte = Clock::now();
    if (t->req->onData) {
        long status = 0;
        char* type = nullptr;
        curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(t->h, CURLINFO_CONTENT_TYPE, &type);
        return t->req->onData(status, type ? type : "", std::string_view(data, len)) ? len : 0;
    }
    size_t room = t->cap - t->body.size();
    if (len > room) {
        t->body.append(data, room);
        return 0;  // stop reading; what was read is used
    }
    t->body.append(data, len);
    return len;
}

// Runs the transfer; the context ending wakes the wait at once. A connected transfer
// that receives nothing for `idle` (when set) times out.
CURLcode perform(CURL* h, const CallContext& ctx, Transfer& t, std::chrono::milliseconds idle) {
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
            curl_off_t connected = 0;
            curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
            if (running && idle.count() > 0 && connected > 0 && Clock::now() - t.lastByte > idle) {
                rc = CURLE_OPERATION_TIMEDOUT;
                t.stalled = true;
                break;
            }
            int wait = idle.count() > 0 ? static_cast<int>(std::min<int64_t>(1000, idle.count() / 4 + 1)) : 1000;
            if (running && curl_multi_poll(multi.get(), nullptr, 0, wait, nullptr) != CURLM_OK) {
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

std::string hostOf(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    char* port = nullptr;
    std::string out = url;
    if (u && curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        out = host;
        if (curl_url_get(u.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK) out += std::string(":") + port;
    }
    curl_free(host);
    curl_free(port);
    return out;
}

int secondsOf(std::chrono::milliseconds d) { return static_cast<int>((d.count() + 999) / 1000); }

// The one place where a failed transfer becomes the user's message: the cause and the way
// out, then the transport's own words on a "详情" line.
TransportError transportFailure(CURLcode rc, const std::string& said, const HttpRequest& req, bool connected,
                                long status = 0, bool stalled = false) {
    const std::string host = hostOf(req.url);
    const std::string proxy = proxyForURL(req.proxy, req.url);
    std::string cause;
    if (status >= 100 && status < 200 && rc != CURLE_ABORTED_BY_CALLBACK) {
        return TransportError(host + " 只发来临时应答（HTTP " + std::to_string(status) + "）之后再无回复，请稍后重试或换一个模型" +
                              "\n详情：" + req.method + " " + req.url + "：" + said);
    }
    switch (rc) {
        case CURLE_ABORTED_BY_CALLBACK: cause = "已取消"; break;
        case CURLE_OPERATION_TIMEDOUT:
            if (!connected && !proxy.empty())
                cause = "无法通过代理 " + hostOf(proxy) + " 连接（连接超时），请确认代理可用或关闭代理";
            else if (!connected) cause = "连接 " + host + " 超时，请检查网络、代理或接口地址";
            else if (stalled)
                cause = "等待回复超时（" + std::to_string(secondsOf(req.idleLimit)) + " 秒没有收到新内容），请稍后重试或换一个模型";
            else cause = "超时（" + std::to_string(secondsOf(req.timeout)) + " 秒内没有完成），请稍后重试或换一个模型";
            break;
        case CURLE_COULDNT_RESOLVE_HOST: cause = "找不到服务器 " + host + "，请检查接口地址和网络连接"; break;
        case CURLE_COULDNT_RESOLVE_PROXY: cause = "找不到代理服务器 " + hostOf(proxy) + "，请检查代理设置"; break;
#if LIBCURL_VERSION_NUM >= 0x074900
        case CURLE_PROXY: cause = "代理 " + hostOf(proxy) + " 不可用，请检查代理设置"; break;
#endif
        case CURLE_COULDNT_CONNECT:
            cause = proxy.empty() ? "无法连接 " + host + "，请确认服务已启动、地址和端口正确"
                                  : "无法通过代理 " + hostOf(proxy) + " 连接，请确认代理可用或关闭代理";
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            cause = "无法验证 " + host + " 的证书（证书错误），请检查系统时间、代理或接口地址";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            cause = "与 " + host + " 的安全连接 (TLS) 建立失败，请检查接口地址是 https 还是 http，以及代理设置";
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: cause = "接口地址无效，请填写以 https:// 或 http:// 开头的完整地址"; break;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: cause = "与 " + host + " 的连接中断，请稍后重试"; break;
        default: cause = "网络请求失败，请检查网络或代理后重试";
    }
    return TransportError(cause + "\n详情：" + req.method + " " + req.url + "：" + said);
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResponse sendHTTP(const HttpRequest& req, const CallContext& ctx) {
    initCurlOnce();
    if (ctx.done()) throw transportFailure(CURLE_ABORTED_BY_CALLBACK, "context canceled", req, false);

    // curl would guess "http" for an address without a scheme and send the key in the clear.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, req.url.c_str(), 0) != CURLUE_OK)
        throw transportFailure(CURLE_URL_MALFORMAT, "unsupported protocol scheme or malformed address", req, false);

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw transportFailure(CURLE_FAILED_INIT, "cannot create HTTP client", req, false);
    CURL* h = curl.get();
    Transfer t{h, req.readCap ? req.readCap : SIZE_MAX, {}, &req};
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
    applyProxy(h, req.proxy, req.url);

    CURLcode rc = perform(h, ctx, t, req.idleLimit);
    HttpResponse out;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
    char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) out.location = location;
    // Once the status has arrived, a failure while reading the body (the cap included) is
    // not reported: what was read is used. A stalled body is a timeout all the same, and an
    // interim answer (100 Continue, say) that no final one followed is no answer.
    bool bodyFailure = out.status >= 200 && rc != CURLE_ABORTED_BY_CALLBACK && rc != CURLE_OPERATION_TIMEDOUT;
    if (rc != CURLE_OK && !bodyFailure) {
        curl_off_t connected = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
        throw transportFailure(rc, errbuf[0] ? errbuf : curl_easy_strerror(rc), req, connected > 0 || out.status > 0,
                               out.status, t.stalled);
    }
    out.body = std::move(t.body);
    return out;
}

}  // namespace pavu
