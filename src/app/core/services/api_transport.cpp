#include "core/services/api_transport.h"

#include "platform/network_failure.h"
#include "platform/network_proxy.h"

#include <QNetworkReply>
#include <QSslConfiguration>

namespace veltra::api {

platform::NetworkFailure noAnswerCause(const QNetworkReply &reply, const QList<QSslError> &sslErrors) {
    using Kind = platform::NetworkFailure::Kind;
    const QUrl url = reply.url();
    const bool handshake = reply.error() == QNetworkReply::SslHandshakeFailedError;
    if (handshake && !sslErrors.isEmpty()) {
        auto failure = platform::describeTlsErrors(sslErrors, url.host(), QDateTime::currentDateTimeUtc());
        failure.text = QStringLiteral("TLS handshake with %1 failed: %2").arg(url.host(), failure.text);
        return failure;
    }
    const QString message =
        reply.error() != QNetworkReply::NoError ? reply.errorString() : QStringLiteral("No HTTP response");
    if (handshake) return {Kind::tlsOther, message};
    // The TLS session runs through the proxy's tunnel: its failures are the server's, above.
    const platform::ProxyRoute route = platform::EnvironmentProxyFactory::routeFor(url);
    if (route.direct()) return {Kind::other, message};
    return platform::describeProxyFailure(route, reply.error(), message);
}

void readTransport(const QNetworkReply &reply, ApiResponse &response) {
    response.date = reply.rawHeader("Date");
    if (reply.url().scheme() != QStringLiteral("https")) return;
    const QSslConfiguration tls = reply.sslConfiguration();
    if (tls.peerCertificate().isNull()) return;
    response.tls = ApiTlsSession{platform::protocolName(tls.sessionProtocol()), tls.peerCertificate()};
}

}  // namespace veltra::api
