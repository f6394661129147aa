#pragma once

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QUrl>

namespace veltra::platform {

// Which proxy a request to a URL takes, and who said so.
struct ProxyRoute {
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    // "https_proxy", "HTTP_PROXY", ... when the environment gave it; "the desktop's settings"
    // when the system's configuration (libproxy) did; empty for a direct connection.
    QString source;

    bool direct() const { return proxy.type() == QNetworkProxy::NoProxy; }
    // "http://proxy.school:3128": the proxy's scheme, host and port, never its user or password.
    QString label() const;
};

// Proxies from the environment first (http_proxy, https_proxy, all_proxy and their capital
// forms, no_proxy), then the system's configuration. Qt asks libproxy alone, and with GNOME's
// libproxy plug-in on a GNOME desktop libproxy answers from the desktop's settings and never
// looks at the environment: a proxy given in https_proxy would then be skipped. Loopback hosts
// are always reached directly.
class EnvironmentProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    // The route for a URL, from the process's environment and the system's configuration.
    static ProxyRoute routeFor(const QUrl &url);
    // The environment's part alone; a direct route with an empty source when it names none.
    static ProxyRoute environmentRouteFor(const QUrl &url);
    // Whether a no_proxy list exempts the host (and port) of url.
    static bool exempted(const QUrl &url, const QString &noProxy);
};

// Makes EnvironmentProxyFactory the proxy factory of every network access manager of the
// process. Safe to call more than once.
void useEnvironmentProxiesFirst();

}  // namespace veltra::platform
