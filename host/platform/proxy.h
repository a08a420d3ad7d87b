#pragma once
#include <functional>
#include <optional>
#include <string>

typedef void CURL;

namespace pavu {

// Reads one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvLookup processEnv();

// The proxy setting (trimmed) when it is a URL with a scheme ("http://127.0.0.1:7890",
// "socks5://host:1080"); empty otherwise, in which case HTTP clients ignore it.
std::string explicitProxyURL(const std::string& setting);

// The operating system's proxy for `url` as a proxy URL (Windows: the user's fixed proxy
// with its bypass list, or automatic configuration); empty for none and on Linux, where
// the environment variables are the system configuration.
using OSProxyLookup = std::function<std::string(const std::string& url)>;
std::string osProxyFor(const std::string& url);

// The proxy curl must use for a request to `url`, or empty for a direct connection.
// An explicit proxy URL carries every request, loopback included. Otherwise, when any of
// the conventional variables is set they decide (HTTP_PROXY / HTTPS_PROXY by the
// request's scheme, NO_PROXY, upper case before lower case), else the operating system's
// settings; loopback hosts are never proxied.
std::string proxyForURL(const std::string& setting, const std::string& url,
                        const EnvLookup& env = processEnv(), const OSProxyLookup& osProxy = osProxyFor);

// Sets CURLOPT_PROXY and CURLOPT_NOPROXY on `curl` for a request to `url` so that curl
// follows proxyForURL rather than its own environment rules; the proxy (empty: none).
std::string applyProxy(CURL* curl, const std::string& setting, const std::string& url);

// The proxy setting the updater's client follows; replaced as a whole.
void setUpdaterProxy(const std::string& setting);
std::string updaterProxy();

}  // namespace pavu
