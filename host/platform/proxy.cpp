/*
 * Decides which proxy curl uses for a URL, or none. A non-empty explicit proxy URL setting always
 * wins. Otherwise the target is parsed with curl's URL API, and loopback or unparseable targets go
 * direct. If any conventional proxy variable is non-empty, the environment picks the proxy by
 * scheme and NO_PROXY can veto it; if none is set, the OS lookup answers. applyProxy pins the
 * result onto a curl handle. A separate mutex-guarded string holds the updater's setting.
 */
#include "proxy.h"

#include <curl/curl.h>

#include <QHostAddress>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "service/trim.h"

namespace pavu {

namespace {

// Each byte goes through unsigned char, so bytes above 0x7f never reach tolower as negative
// values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct Target {
    std::string scheme, host;  // lower case; IPv6 host without brackets
    std::string port;
};

std::optional<Target> parseTarget(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Target> out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            Target t{lower(scheme), lower(host), port};
            if (t.host.size() > 1 && t.host.front() == '[' && t.host.back() == ']')
                t.host = t.host.substr(1, t.host.size() - 2);
            out = t;
        }
        // Releases whatever the gets above returned, including after a later get failed.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return out;
}

// An IP address as 16 bytes (IPv4 mapped), or nullopt.
std::optional<std::array<unsigned char, 16>> parseIP(const std::string& s) {
    // toIPv6Address gives an IPv4 address in its ::ffff:a.b.c.d mapped form, so both families
    // compare as the same 16 bytes.
    QHostAddress addr;
    if (s.empty() || !addr.setAddress(QString::fromStdString(s))) return std::nullopt;
    Q_IPV6ADDR v6 = addr.toIPv6Address();
    std::array<unsigned char, 16> a{};
    std::memcpy(a.data(), v6.c, 16);
    return a;
}

// True for the IPv4-mapped form: ten zero bytes, then ff ff.
bool isV4(const std::array<unsigned char, 16>& a) {
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(a.data(), prefix, 12) == 0;
}

// Matches "localhost", any name under ".localhost" (the size test leaves out bare ".localhost"),
// and any literal address Qt counts as loopback.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || (host.size() > 10 && host.ends_with(".localhost"))) return true;
    QHostAddress addr;
    return addr.setAddress(QString::fromStdString(host)) && addr.isLoopback();
}

// Compares the first `bits` bits. With bits 20, bytes 0 and 1 compare whole and byte 2 under mask
// 0xf0. Bits at or below 0 match anything, and bits above 128 stop at 16 bytes.
bool prefixMatch(const std::array<unsigned char, 16>& a, const std::array<unsigned char, 16>& b, int bits) {
    for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
        if ((a[i] & mask) != (b[i] & mask)) return false;
    }
    return true;
}

// One NO_PROXY entry: "*", an IP, a CIDR block, or a host or domain with an optional port
// ("example.com" covers its subdomains too, ".example.com" only the subdomains).
bool noProxyEntryMatches(std::string entry, const Target& t) {
    if (entry == "*") return true;
    if (auto slash = entry.find('/'); slash != std::string::npos) {
        auto net = parseIP(entry.substr(0, slash));
        auto ip = parseIP(t.host);
        if (!net || !ip) return false;
        int bits = std::atoi(entry.c_str() + slash + 1);
        if (isV4(*net)) bits += 96;
        return prefixMatch(*net, *ip, bits);
    }
    // A plain IP is tried before the port split, so an IPv6 entry such as "::1" is not cut at its
    // last colon.
    if (auto ip = parseIP(entry)) {
        auto host = parseIP(t.host);
        return host && *host == *ip;
    }
    std::string port;
    // The last colon splits off a port, so "example.com:8443" only matches targets on port 8443.
    // Entries containing ']' are left whole.
    if (auto colon = entry.rfind(':'); colon != std::string::npos && entry.find(']') == std::string::npos) {
        port = entry.substr(colon + 1);
        entry = entry.substr(0, colon);
    }
    if (!port.empty() && port != t.port) return false;
    if (entry.starts_with("[") && entry.ends_with("]")) entry = entry.substr(1, entry.size() - 2);
    if (auto ip = parseIP(entry)) {
        auto host = parseIP(t.host);
        return host && *host == *ip;
    }
    // "*.example.com" becomes ".example.com", which covers subdomains only.
    if (entry.starts_with("*.")) entry = entry.substr(1);
    if (entry.empty()) return false;
    // A leading dot is a pure suffix test: "a.example.com" matches ".example.com", and
    // "example.com" does not. Otherwise the match is exact or needs a dot boundary, so
    // "badexample.com" fails against "example.com".
    if (entry.front() == '.') return t.host.ends_with(entry);
    return t.host == entry || t.host.ends_with("." + entry);
}

// An empty upper-case value counts as unset and falls through to the lower-case name.
std::string envAny(const EnvLookup& env, const char* upper, const char* lowerName) {
    if (auto v = env(upper); v && !v->empty()) return *v;
    if (auto v = env(lowerName); v && !v->empty()) return *v;
    return {};
}

// Shared by setUpdaterProxy and updaterProxy, which may run on different threads.
std::mutex updaterMu;
std::string updaterSetting;

}  // namespace

// Reads the environment at each lookup, not a snapshot taken here.
EnvLookup processEnv() {
    return [](const std::string& name) -> std::optional<std::string> {
#ifdef _WIN32
        // The wide environment, so that values outside the ANSI code page survive.
        if (!qEnvironmentVariableIsSet(name.c_str())) return std::nullopt;
        return qEnvironmentVariable(name.c_str()).toStdString();
#else
        // Copied at once, because the pointer getenv returns may not outlive later environment
        // changes.
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
#endif
    };
}

std::string explicitProxyURL(const std::string& setting) {
    std::string s = trimAscii(setting);
    size_t sep = s.find("://");
    if (sep == std::string::npos || sep == 0 || sep + 3 == s.size()) return {};
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return {};
    for (size_t i = 1; i < sep; ++i) {
        unsigned char c = s[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    // Runs after trimming, so surrounding blanks are allowed, but any inner space, control byte or
    // DEL rejects the whole setting.
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7f) return {};
    return s;
}

std::string proxyForURL(const std::string& setting, const std::string& url, const EnvLookup& env,
                        const OSProxyLookup& osProxy) {
    if (std::string p = explicitProxyURL(setting); !p.empty()) return p;
    auto target = parseTarget(url);
    if (!target || isLoopbackHost(target->host)) return {};
    // Even NO_PROXY alone makes the environment decide. With no proxy variable for the scheme the
    // answer is then direct, and the OS settings are not consulted.
    bool envDecides = false;
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"})
        if (auto v = env(name); v && !v->empty()) envDecides = true;
    if (!envDecides) return osProxy(url);
    std::string proxy;
    // Schemes other than http and https get no environment proxy.
    if (target->scheme == "https")
        proxy = envAny(env, "HTTPS_PROXY", "https_proxy");
    else if (target->scheme == "http")
        proxy = envAny(env, "HTTP_PROXY", "http_proxy");
    proxy = trimAscii(proxy);
    if (proxy.empty()) return {};
    // Lower-cased to meet the lower-cased target host, then split on commas.
    std::stringstream entries(lower(envAny(env, "NO_PROXY", "no_proxy")));
    for (std::string entry; std::getline(entries, entry, ',');) {
        entry = trimAscii(entry);
        if (!entry.empty() && noProxyEntryMatches(entry, *target)) return {};
    }
    if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
    return proxy;
}

// Uses the process environment and the OS lookup as defaults.
std::string applyProxy(CURL* curl, const std::string& setting, const std::string& url) {
    std::string proxy = proxyForURL(setting, url);
    // An empty CURLOPT_PROXY turns curl's own environment lookup off; an empty
    // CURLOPT_NOPROXY keeps NO_PROXY from overriding the choice made here.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    return proxy;
}

// Stored trimmed but otherwise as given; readers get this text back, not a validated URL.
void setUpdaterProxy(const std::string& setting) {
    std::lock_guard lock(updaterMu);
    updaterSetting = trimAscii(setting);
}

std::string updaterProxy() {
    std::lock_guard lock(updaterMu);
    return updaterSetting;
}

}  // namespace pavu
