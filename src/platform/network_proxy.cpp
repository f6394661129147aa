#include "platform/network_proxy.h"

#include <QHostAddress>
#include <QMutex>

#include <array>
#include <optional>

namespace veltra::platform {

namespace {

bool isLoopbackHost(const QString &host) {
    const QString h = host.toLower();
    if (h == QStringLiteral("localhost") || h.endsWith(QStringLiteral(".localhost"))) return true;
    const QHostAddress address(h);
    return !address.isNull() && address.isLoopback();
}

// "http://user:pw@host:3128", "socks5://host:1080" or a bare "host:3128" (taken as http, as curl
// and wget take it).
std::optional<QNetworkProxy> parseProxy(const QString &text) {
    QString value = text.trimmed();
    if (value.isEmpty()) return std::nullopt;
    if (!value.contains(QStringLiteral("://"))) value.prepend(QStringLiteral("http://"));
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    int defaultPort = 8080;
    if (scheme.startsWith(QStringLiteral("socks5"))) {
        type = QNetworkProxy::Socks5Proxy;
        defaultPort = 1080;
    } else if (scheme != QStringLiteral("http")) {
        return std::nullopt;
    }
    return QNetworkProxy(type, url.host(), quint16(url.port(defaultPort)), url.userName(QUrl::FullyDecoded),
                         url.password(QUrl::FullyDecoded));
}

bool matchesEntry(const QUrl &url, QString entry) {
    entry = entry.trimmed().toLower();
    if (entry.isEmpty()) return false;
    if (entry == QStringLiteral("*")) return true;
    const QString host = url.host().toLower();
    if (entry.contains(u'/')) {
        const auto subnet = QHostAddress::parseSubnet(entry);
        const QHostAddress address(host);
        return !address.isNull() && subnet.first.protocol() == address.protocol() && address.isInSubnet(subnet);
    }
    // "host:port" limits the entry to that port; an IPv6 address has colons of its own.
    int port = -1;
    const qsizetype colon = entry.lastIndexOf(u':');
    if (colon > 0 && entry.count(u':') == 1) {
        bool ok = false;
        port = entry.mid(colon + 1).toInt(&ok);
        if (!ok) return false;
        entry.truncate(colon);
    }
    if (port >= 0 && port != url.port(url.scheme() == QStringLiteral("https") ? 443 : 80)) return false;
    if (entry.startsWith(QStringLiteral("*."))) entry.remove(0, 1);
    if (entry.startsWith(u'.')) entry.remove(0, 1);
    const QHostAddress entryAddress(entry);
    if (!entryAddress.isNull()) return entryAddress.isEqual(QHostAddress(host));
    return host == entry || host.endsWith(u'.' + entry);
}

}  // namespace

QString ProxyRoute::label() const {
    if (direct()) return QString();
    const QString scheme =
        proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5") : QStringLiteral("http");
    QString host = proxy.hostName();
    if (host.contains(u':')) host = u'[' + host + u']';
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(proxy.port());
}

bool EnvironmentProxyFactory::exempted(const QUrl &url, const QString &noProxy) {
    const QStringList entries = noProxy.split(u',', Qt::SkipEmptyParts);
    for (const QString &entry : entries)
        if (matchesEntry(url, entry)) return true;
    return false;
}

ProxyRoute EnvironmentProxyFactory::environmentRouteFor(const QUrl &url) {
    if (isLoopbackHost(url.host())) return {};
    const bool https = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    // The order libproxy reads them in: the scheme's own variable, then http_proxy for every scheme.
    const std::array<const char *, 4> names{"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};
    for (size_t i = https ? 0 : 2; i < names.size(); ++i) {
        const auto proxy = parseProxy(qEnvironmentVariable(names[i]));
        if (!proxy) continue;  // unset, empty or unreadable
        const char *noProxyName = qEnvironmentVariableIsSet("no_proxy") ? "no_proxy" : "NO_PROXY";
        if (exempted(url, qEnvironmentVariable(noProxyName)))
            return {QNetworkProxy(QNetworkProxy::NoProxy), QString::fromLatin1(noProxyName)};
        return {*proxy, QString::fromLatin1(names[i])};
    }
    return {};
}

ProxyRoute EnvironmentProxyFactory::routeFor(const QUrl &url) {
    ProxyRoute route = environmentRouteFor(url);
    if (!route.source.isEmpty() || isLoopbackHost(url.host())) return route;
    const auto system = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    if (!system.isEmpty() && system.first().type() != QNetworkProxy::NoProxy &&
        system.first().type() != QNetworkProxy::DefaultProxy) {
        route.proxy = system.first();
        route.source = QStringLiteral("the desktop's settings");
    }
    return route;
}

QList<QNetworkProxy> EnvironmentProxyFactory::queryProxy(const QNetworkProxyQuery &query) {
    QUrl url = query.url();
    if (url.isEmpty()) {
        // A bare socket's query: its peer and the protocol it means to speak.
        url.setScheme(query.protocolTag().isEmpty() ? QStringLiteral("https") : query.protocolTag());
        url.setHost(query.peerHostName());
        if (query.peerPort() > 0) url.setPort(query.peerPort());
    }
    return {routeFor(url).proxy};
}

void useEnvironmentProxiesFirst() {
    static QMutex mutex;
    static bool installed = false;
    QMutexLocker lock(&mutex);
    if (installed) return;
    // Qt takes ownership of the factory.
    QNetworkProxyFactory::setApplicationProxyFactory(new EnvironmentProxyFactory);
    installed = true;
}

}  // namespace veltra::platform
