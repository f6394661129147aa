#pragma once

#include "platform/network_proxy.h"

#include <QDateTime>
#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <optional>

namespace veltra::platform {

// Why a request got no answer, in words a school's IT can act on: which proxy refused or wants
// credentials, and why a certificate was not accepted (whose issuer, until when, for which host).
// The text never holds a proxy's user name or password.
struct NetworkFailure {
    enum class Kind {
        other,
        timeout,
        tlsUntrustedIssuer,  // no certificate of this computer's store vouches for the server's
        tlsValidity,         // expired or not yet valid (or this computer's clock is off)
        tlsHostName,         // the certificate is for other host names
        tlsOther,
        proxyRefused,      // the proxy refused the connection or the tunnel, or is not there
        proxyCredentials,  // the proxy asks for credentials (407)
        proxyOther,        // something else on the way through the proxy
    };
    Kind kind = Kind::other;
    QString text;
};

// A failed TLS handshake from the errors Qt reported for it, e.g. "the certificate of
// school.test was issued by "School CA" (Test School), which this computer does not trust".
// Several causes are joined with "; "; the kind is the first one's. Empty text when the list
// holds none.
NetworkFailure describeTlsErrors(const QList<QSslError> &errors, const QString &host, const QDateTime &now);

// A request through a proxy that got no answer, naming the proxy: "the proxy
// http://10.0.0.1:3128 (from https_proxy) refused the connection: ...", "... asks for
// credentials (HTTP 407 Proxy Authentication Required)", or "through the proxy ...: " and Qt's
// message for anything else on the way (the proxy could not find or reach the server).
NetworkFailure describeProxyFailure(const ProxyRoute &route, QNetworkReply::NetworkError error,
                                    const QString &qtMessage);

// "CN (O)" of a certificate's issuer, or its subject; the name IT finds the certificate by.
QString issuerName(const QSslCertificate &certificate);
QString subjectName(const QSslCertificate &certificate);

// "TLS 1.3", "TLS 1.2", ...; empty for an unknown protocol.
QString protocolName(QSsl::SslProtocol protocol);

}  // namespace veltra::platform
