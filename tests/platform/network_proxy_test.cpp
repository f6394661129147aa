#include "platform/network_proxy.h"

#include <gtest/gtest.h>

#include <QNetworkProxyFactory>

#include <map>
#include <string>

using veltra::platform::EnvironmentProxyFactory;

namespace {

const char *const kVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"};

// Sets exactly the given proxy variables for one case; puts the old ones back afterwards.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::map<std::string, std::string> &values) {
        for (const char *name : kVariables) {
            if (qEnvironmentVariableIsSet(name)) saved_[name] = qgetenv(name).toStdString();
            qunsetenv(name);
        }
        for (const auto &[name, value] : values) qputenv(name.c_str(), QByteArray::fromStdString(value));
    }
    ~ProxyEnvironment() {
        for (const char *name : kVariables) qunsetenv(name);
        for (const auto &[name, value] : saved_) qputenv(name.c_str(), QByteArray::fromStdString(value));
    }

private:
    std::map<std::string, std::string> saved_;
};

struct RouteCase {
    const char *name;
    std::map<std::string, std::string> env;
    const char *url;
    const char *label;   // "" for direct
    const char *source;  // "" when the environment says nothing
};

class EnvironmentRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(EnvironmentRoute, FollowsTheEnvironment) {
    const RouteCase &c = GetParam();
    ProxyEnvironment env(c.env);
    const auto route = EnvironmentProxyFactory::environmentRouteFor(QUrl(QString::fromUtf8(c.url)));
    EXPECT_EQ(route.label().toStdString(), std::string(c.label));
    EXPECT_EQ(route.source.toStdString(), std::string(c.source));
}

const std::string kProxy = "http://10.0.0.8:3128";

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentRoute,
    ::testing::Values(
        RouteCase{"https_proxy",
                  {{"https_proxy", kProxy}},
                  "https://school.test/apis",
                  "http://10.0.0.8:3128",
                  "https_proxy"},
        RouteCase{
            "capital_form", {{"HTTPS_PROXY", kProxy}}, "https://school.test/", "http://10.0.0.8:3128", "HTTPS_PROXY"},
        RouteCase{"small_form_first",
                  {{"https_proxy", kProxy}, {"HTTPS_PROXY", "http://10.9.9.9:1"}},
                  "https://school.test/",
                  "http://10.0.0.8:3128",
                  "https_proxy"},
        RouteCase{"http_proxy_serves_https_too",
                  {{"http_proxy", kProxy}},
                  "https://school.test/",
                  "http://10.0.0.8:3128",
                  "http_proxy"},
        RouteCase{"https_proxy_not_for_http", {{"https_proxy", kProxy}}, "http://school.test/", "", ""},
        RouteCase{"bare_host_port",
                  {{"https_proxy", "10.0.0.8:3128"}},
                  "https://school.test/",
                  "http://10.0.0.8:3128",
                  "https_proxy"},
        RouteCase{"socks",
                  {{"https_proxy", "socks5://10.0.0.8:1080"}},
                  "https://school.test/",
                  "socks5://10.0.0.8:1080",
                  "https_proxy"},
        RouteCase{"credentials_never_in_the_label",
                  {{"https_proxy", "http://teacher:s3cret@10.0.0.8:3128"}},
                  "https://school.test/",
                  "http://10.0.0.8:3128",
                  "https_proxy"},
        RouteCase{"unreadable_value_is_no_proxy", {{"https_proxy", "ftp://10.0.0.8"}}, "https://school.test/", "", ""},
        RouteCase{"loopback_ip_direct", {{"https_proxy", kProxy}}, "https://127.0.0.1:8443/", "", ""},
        RouteCase{"localhost_direct", {{"https_proxy", kProxy}}, "https://localhost/", "", ""},
        RouteCase{"ipv6_loopback_direct", {{"https_proxy", kProxy}}, "https://[::1]/", "", ""},
        RouteCase{"no_proxy_host",
                  {{"https_proxy", kProxy}, {"no_proxy", "school.test"}},
                  "https://school.test/",
                  "",
                  "no_proxy"},
        RouteCase{"no_proxy_dot_domain",
                  {{"https_proxy", kProxy}, {"no_proxy", "x.org, .test"}},
                  "https://school.test/",
                  "",
                  "no_proxy"},
        RouteCase{"no_proxy_bare_domain",
                  {{"https_proxy", kProxy}, {"no_proxy", "test"}},
                  "https://school.test/",
                  "",
                  "no_proxy"},
        RouteCase{"no_proxy_not_a_suffix_of_a_word",
                  {{"https_proxy", kProxy}, {"no_proxy", "ool.test"}},
                  "https://school.test/",
                  "http://10.0.0.8:3128",
                  "https_proxy"},
        RouteCase{"no_proxy_port_matches",
                  {{"https_proxy", kProxy}, {"no_proxy", "school.test:443"}},
                  "https://school.test/",
                  "",
                  "no_proxy"},
        RouteCase{"no_proxy_other_port",
                  {{"https_proxy", kProxy}, {"no_proxy", "school.test:8443"}},
                  "https://school.test/",
                  "http://10.0.0.8:3128",
                  "https_proxy"},
        RouteCase{"no_proxy_subnet",
                  {{"https_proxy", kProxy}, {"NO_PROXY", "192.168.0.0/16"}},
                  "https://192.168.4.2/",
                  "",
                  "NO_PROXY"},
        RouteCase{
            "no_proxy_star", {{"https_proxy", kProxy}, {"no_proxy", "*"}}, "https://school.test/", "", "no_proxy"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EnvironmentProxyFactory, IsWhatEveryNetworkAccessManagerAsks) {
    veltra::platform::useEnvironmentProxiesFirst();
    veltra::platform::useEnvironmentProxiesFirst();  // a second call changes nothing
    ProxyEnvironment env(std::map<std::string, std::string>{{"https_proxy", "http://teacher:s3cret@10.0.0.8:3128"}});
    const auto proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl("https://school.test/")));
    ASSERT_FALSE(proxies.isEmpty());
    EXPECT_EQ(proxies.first().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxies.first().hostName(), QStringLiteral("10.0.0.8"));
    EXPECT_EQ(proxies.first().port(), 3128);
    // The credentials go to the proxy, decoded.
    EXPECT_EQ(proxies.first().user(), QStringLiteral("teacher"));
    EXPECT_EQ(proxies.first().password(), QStringLiteral("s3cret"));
    const auto loopback = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl("https://127.0.0.1:9/")));
    ASSERT_FALSE(loopback.isEmpty());
    EXPECT_EQ(loopback.first().type(), QNetworkProxy::NoProxy);
}

}  // namespace
