#include "platform/network_failure.h"

#include <QTimeZone>

namespace veltra::platform {

namespace {

QString utcText(const QDateTime &t) {
    return t.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

QString firstOf(const QStringList &values) { return values.isEmpty() ? QString() : values.first(); }

// The host names a certificate is valid for: its DNS alternative names, else its common name.
QStringList hostsOf(const QSslCertificate &certificate) {
    QStringList hosts = certificate.subjectAlternativeNames().values(QSsl::DnsEntry);
    if (hosts.isEmpty()) hosts = certificate.subjectInfo(QSslCertificate::CommonName);
    return hosts;
}

QString quotedName(const QString &commonName, const QString &organisation) {
    QString name = QStringLiteral("\"%1\"").arg(commonName.isEmpty() ? QStringLiteral("(no name)") : commonName);
    if (!organisation.isEmpty() && organisation != commonName) name += QStringLiteral(" (%1)").arg(organisation);
    return name;
}

using Kind = NetworkFailure::Kind;

NetworkFailure describeOne(const QSslError &e, const QString &host, const QDateTime &now) {
    const QSslCertificate &cert = e.certificate();
    switch (e.error()) {
    case QSslError::SelfSignedCertificate:
        return {Kind::tlsUntrustedIssuer,
                QStringLiteral("%1 presents the self-signed certificate %2, which this computer does not trust")
                    .arg(host, subjectName(cert))};
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::InvalidCaCertificate:
        if (cert.isNull()) break;
        return {Kind::tlsUntrustedIssuer,
                QStringLiteral("the certificate of %1 was issued by %2, which this computer does not trust")
                    .arg(host, issuerName(cert))};
    case QSslError::CertificateExpired:
        return {Kind::tlsValidity, QStringLiteral("the certificate %1 expired on %2 (this computer's clock says %3)")
                                       .arg(subjectName(cert), utcText(cert.expiryDate()), utcText(now))};
    case QSslError::CertificateNotYetValid:
        return {Kind::tlsValidity,
                QStringLiteral("the certificate %1 is valid only from %2 (this computer's clock says %3)")
                    .arg(subjectName(cert), utcText(cert.effectiveDate()), utcText(now))};
    case QSslError::HostNameMismatch:
        return {Kind::tlsHostName, QStringLiteral("the certificate is for %1, not for %2")
                                       .arg(hostsOf(cert).join(QStringLiteral(", ")), host)};
    default:
        break;
    }
    return {Kind::tlsOther, e.errorString()};
}

}  // namespace

QString issuerName(const QSslCertificate &certificate) {
    return quotedName(firstOf(certificate.issuerInfo(QSslCertificate::CommonName)),
                      firstOf(certificate.issuerInfo(QSslCertificate::Organization)));
}

QString subjectName(const QSslCertificate &certificate) {
    return quotedName(firstOf(certificate.subjectInfo(QSslCertificate::CommonName)),
                      firstOf(certificate.subjectInfo(QSslCertificate::Organization)));
}

NetworkFailure describeTlsErrors(const QList<QSslError> &errors, const QString &host, const QDateTime &now) {
    NetworkFailure failure{Kind::tlsOther, QString()};
    QStringList causes;
    for (const QSslError &e : errors) {
        const NetworkFailure cause = describeOne(e, host, now);
        if (causes.contains(cause.text)) continue;
        if (causes.isEmpty()) failure.kind = cause.kind;
        causes << cause.text;
    }
    failure.text = causes.join(QStringLiteral("; "));
    return failure;
}

NetworkFailure describeProxyFailure(const ProxyRoute &route, QNetworkReply::NetworkError error,
                                    const QString &qtMessage) {
    QString proxy = QStringLiteral("the proxy %1 (from %2").arg(route.label(), route.source);
    if (!route.proxy.user().isEmpty()) proxy += QStringLiteral(", with a user name and password");
    proxy += u')';
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return {Kind::proxyCredentials,
                proxy + QStringLiteral(" asks for credentials (HTTP 407 Proxy Authentication Required)")};
    // Qt reports a proxy's refusal of a tunnel (403, or nobody listening) under a generic code.
    if (error == QNetworkReply::ProxyConnectionRefusedError ||
        qtMessage.contains(QStringLiteral("denied"), Qt::CaseInsensitive) ||
        qtMessage.contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        return {Kind::proxyRefused, proxy + QStringLiteral(" refused the connection: ") + qtMessage};
    return {Kind::proxyOther, QStringLiteral("through ") + proxy + QStringLiteral(": ") + qtMessage};
}

QString protocolName(QSsl::SslProtocol protocol) {
    switch (protocol) {
    case QSsl::TlsV1_3:
        return QStringLiteral("TLS 1.3");
    case QSsl::TlsV1_2:
        return QStringLiteral("TLS 1.2");
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
    case QSsl::TlsV1_1:
        return QStringLiteral("TLS 1.1");
    case QSsl::TlsV1_0:
        return QStringLiteral("TLS 1.0");
        QT_WARNING_POP
    default:
        break;
    }
    return QString();
}

}  // namespace veltra::platform
