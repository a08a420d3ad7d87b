#include <gtest/gtest.h>

#include <map>

#include "platform/proxy.h"

using namespace pavu;

namespace {
EnvLookup fakeEnv(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}
}  // namespace

TEST(ProxySetting, OnlyURLsWithASchemeCount) {
    struct Case {
        const char* setting;
        const char* want;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  http://127.0.0.1:7890  ", "http://127.0.0.1:7890"},
        {"socks5://10.0.0.1:1080", "socks5://10.0.0.1:1080"},
        {"https://proxy.example:443", "https://proxy.example:443"},
        {"127.0.0.1:7890", ""},
        {"localhost:7890", ""},
        {"://x", ""},
        {"http://", ""},
        {"http://a b", ""},
        {"1http://x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(explicitProxyURL(c.setting), c.want) << c.setting;
}

TEST(ProxyForURL, ExplicitProxyCarriesEveryRequestIncludingLoopback) {
    auto env = fakeEnv({{"NO_PROXY", "*"}, {"HTTPS_PROXY", "http://other:1"}});
    for (const char* url : {"https://api.deepseek.com/v1", "http://127.0.0.1:11434/v1", "http://localhost/x",
                            "http://[::1]:8080/"})
        EXPECT_EQ(proxyForURL(" http://127.0.0.1:7890 ", url, env), "http://127.0.0.1:7890") << url;
}

TEST(ProxyForURL, EnvironmentDecidesWithoutExplicitProxy) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* setting;
        const char* url;
        const char* want;
    } cases[] = {
        {{}, "", "https://api.openai.com/v1", ""},
        {{{"HTTPS_PROXY", "http://p:3128"}}, "", "https://api.openai.com/v1", "http://p:3128"},
        {{{"https_proxy", "p:3128"}}, "", "https://api.openai.com/v1", "http://p:3128"},
        {{{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:1"}}, "", "https://a.com/", "http://up:1"},
        {{{"HTTP_PROXY", "http://p:1"}}, "", "https://a.com/", ""},
        {{{"HTTP_PROXY", "http://p:1"}}, "", "http://a.com/", "http://p:1"},
        // An address without a scheme is not a proxy URL: the environment applies.
        {{{"HTTPS_PROXY", "http://p:1"}}, "127.0.0.1:7890", "https://a.com/", "http://p:1"},
        // Loopback never goes through an environment proxy.
        {{{"HTTP_PROXY", "http://p:1"}}, "", "http://127.0.0.1:11434/v1", ""},
        {{{"HTTP_PROXY", "http://p:1"}}, "", "http://127.9.9.9/", ""},
        {{{"HTTP_PROXY", "http://p:1"}}, "", "http://localhost:8080/", ""},
        {{{"HTTP_PROXY", "http://p:1"}}, "", "http://ollama.localhost/", ""},
        {{{"HTTP_PROXY", "http://p:1"}}, "", "http://[::1]:8080/", ""},
        // NO_PROXY forms.
        {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*"}}, "", "https://a.com/", ""},
        {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "x.org, a.com"}}, "", "https://api.a.com/", ""},
        {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a.com"}}, "", "https://a.com/", ""},
        {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", ".a.com"}}, "", "https://a.com/", "http://p:1"},
        {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", ".a.com"}}, "", "https://b.a.com/", ""},
        {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a.com"}}, "", "https://ba.com/", "http://p:1"},
        {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a.com:8443"}}, "", "https://a.com/", "http://p:1"},
        {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a.com:443"}}, "", "https://a.com/", ""},
        {{{"HTTP_PROXY", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}}, "", "http://10.2.3.4/", ""},
        {{{"HTTP_PROXY", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}}, "", "http://11.2.3.4/", "http://p:1"},
        {{{"HTTP_PROXY", "http://p:1"}, {"no_proxy", "192.168.1.5"}}, "", "http://192.168.1.5:81/", ""},
    };
    auto noOSProxy = [](const std::string&) { return std::string(); };
    for (const auto& c : cases)
        EXPECT_EQ(proxyForURL(c.setting, c.url, fakeEnv(c.env), noOSProxy), c.want)
            << c.url << " setting=" << c.setting;
}

TEST(ProxyForURL, SystemSettingsApplyOnlyWithoutEnvironmentVariables) {
    auto osProxy = [](const std::string&) { return std::string("http://corp:8080"); };
    EXPECT_EQ(proxyForURL("", "https://api.a.com/", fakeEnv({}), osProxy), "http://corp:8080");
    EXPECT_EQ(proxyForURL("bad", "https://api.a.com/", fakeEnv({}), osProxy), "http://corp:8080");
    EXPECT_EQ(proxyForURL("", "http://127.0.0.1:1234/", fakeEnv({}), osProxy), "");
    EXPECT_EQ(proxyForURL("", "https://api.a.com/", fakeEnv({{"no_proxy", "x.org"}}), osProxy), "");
    EXPECT_EQ(proxyForURL("socks5://s:1", "https://api.a.com/", fakeEnv({}), osProxy), "socks5://s:1");
}

TEST(UpdaterProxy, KeepsTheTrimmedSetting) {
    setUpdaterProxy("  socks5://127.0.0.1:1080 ");
    EXPECT_EQ(updaterProxy(), "socks5://127.0.0.1:1080");
    setUpdaterProxy("");
    EXPECT_EQ(updaterProxy(), "");
}
