// The settings, the school server, the proxy on the way to it and the clock against its Date.
#include "core/config/app_config.h"
#include "core/services/api_request.h"
#include "core/services/database_sync_service.h"
#include "core/services/server_clock.h"
#include "platform/network_failure.h"
#include "platform/network_proxy.h"
#include "readiness/checks.h"

#include <QNetworkAccessManager>
#include <QTimeZone>

namespace veltra::readiness {

namespace {

using Kind = platform::NetworkFailure::Kind;

const QString kServerTable = QStringLiteral("school_years");

std::optional<QString> unusableBaseUrl() {
    if (AppConfig::apiBaseUrl().isEmpty()) return QStringLiteral("API_BASE_URL is empty");
    try {
        api::requireSecureBaseUrl();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

QString adviceFor(Kind kind) {
    switch (kind) {
    case Kind::tlsUntrustedIssuer:
        return QStringLiteral(
            "Put the school's CA certificate into this computer's store "
            "(/usr/local/share/ca-certificates/, then update-ca-certificates)");
    case Kind::tlsValidity:
        return QStringLiteral("Renew the server's certificate, or set this computer's clock if it is wrong");
    case Kind::tlsHostName:
        return QStringLiteral("Make API_BASE_URL name a host the server's certificate is for");
    case Kind::proxyRefused:
        return QStringLiteral("Check that the proxy runs and lets this computer through, or correct https_proxy");
    case Kind::proxyCredentials:
        return QStringLiteral(
            "Give the proxy's credentials in https_proxy (http://user:password@host:port), or let "
            "this computer through without them");
    case Kind::proxyOther:
        return QStringLiteral("Check that the proxy can reach the school server (its log says why)");
    case Kind::timeout:
        return QStringLiteral("Check the network and the school server; API_TIMEOUT_SECONDS sets the time limit");
    case Kind::tlsOther:
    case Kind::other:
        break;
    }
    return QStringLiteral("Check the network, API_BASE_URL and that the school server runs");
}

bool isProxyKind(Kind kind) {
    return kind == Kind::proxyRefused || kind == Kind::proxyCredentials || kind == Kind::proxyOther;
}

}  // namespace

CheckLine settingsLine(const QString &environmentPath, const QStringList &settingsProblems) {
    const QString name = QStringLiteral("settings");
    CheckLine line;
    if (const auto unusable = unusableBaseUrl()) {
        line = CheckLine::problem(name, environmentPath + QStringLiteral(": ") + *unusable,
                                  QStringLiteral("Set API_BASE_URL to the school server's https address"));
    } else if (AppConfig::apiKey().isEmpty()) {
        line = CheckLine::problem(name, environmentPath + QStringLiteral(": API_KEY is empty"),
                                  QStringLiteral("Set API_KEY to the school server's access key"));
    } else if (!settingsProblems.isEmpty()) {
        line = CheckLine::warning(
            name,
            environmentPath + QStringLiteral(": lines skipped (") + settingsProblems.join(QStringLiteral("; ")) + u')',
            QStringLiteral("Correct those lines"));
    } else {
        // The key's presence, never its value.
        line = CheckLine::ok(name,
                             environmentPath + QStringLiteral(": server %1, API key set").arg(AppConfig::apiBaseUrl()));
    }
    line.details["file"] = environmentPath.toStdString();
    line.details["server"] = AppConfig::apiBaseUrl().toStdString();
    line.details["api_key_set"] = !AppConfig::apiKey().isEmpty();
    return line;
}

QCoro::Task<ServerProbe> probeServer(QNetworkAccessManager &http) {
    ServerProbe probe;
    const DatabaseSyncTable *table = nullptr;
    for (const auto &t : DatabaseSyncService::tables())
        if (t.tableName == kServerTable) table = &t;
    probe.url = AppConfig::apiUri(table->endpoint);
    if (unusableBaseUrl()) co_return probe;
    probe.tried = true;
    QElapsedTimer timer;
    timer.start();
    try {
        const QByteArray verb = QByteArrayLiteral("GET");
        auto sending = api::send(http, api::buildRequest(table->endpoint), verb);
        probe.response = co_await std::move(sending);
    } catch (const ApiRequestException &e) {
        probe.failure = e;
    }
    probe.elapsedMs = timer.elapsed();
    co_return probe;
}

CheckLine serverLine(const ServerProbe &probe) {
    const QString name = QStringLiteral("school server");
    if (!probe.tried)
        return CheckLine::problem(name, QStringLiteral("not asked: the settings give no usable address"),
                                  QStringLiteral("Correct the settings first"));
    const QString host = probe.url.host();
    if (probe.failure) {
        CheckLine line = CheckLine::problem(name,
                                            QStringLiteral("%1 gave no answer after %2 ms: %3")
                                                .arg(host)
                                                .arg(probe.elapsedMs)
                                                .arg(probe.failure->message()),
                                            adviceFor(probe.failure->kind()));
        line.details["error"] = probe.failure->message().toStdString();
        return line;
    }
    const ApiResponse &r = *probe.response;
    QString message = QStringLiteral("%1 answered HTTP %2 in %3 ms").arg(host).arg(r.statusCode).arg(probe.elapsedMs);
    if (r.tls) {
        const QSslCertificate &cert = r.tls->certificate;
        message +=
            QStringLiteral("; %1, certificate issued by %2, valid until %3")
                .arg(r.tls->protocol.isEmpty() ? QStringLiteral("TLS") : r.tls->protocol, platform::issuerName(cert),
                     cert.expiryDate().toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd")));
    }
    CheckLine line;
    if (r.statusCode == 200) {
        line = CheckLine::ok(name, message);
    } else if (r.statusCode == 401 || r.statusCode == 403) {
        line = CheckLine::problem(name, message + QStringLiteral(": the server refuses the API key"),
                                  QStringLiteral("Check API_KEY in the settings file"));
    } else {
        line = CheckLine::problem(name, message + QStringLiteral(": the synchronisation needs HTTP 200"),
                                  QStringLiteral("Ask the school server's administrator"));
    }
    line.details["status"] = r.statusCode;
    line.details["milliseconds"] = probe.elapsedMs;
    if (r.tls) {
        line.details["tls_protocol"] = r.tls->protocol.toStdString();
        line.details["certificate_issuer"] = platform::issuerName(r.tls->certificate).toStdString();
        line.details["certificate_expiry"] =
            r.tls->certificate.expiryDate().toTimeZone(QTimeZone::utc()).toString(Qt::ISODate).toStdString();
    }
    return line;
}

CheckLine proxyLine(const ServerProbe &probe) {
    const QString name = QStringLiteral("proxy");
    const platform::ProxyRoute route = platform::EnvironmentProxyFactory::routeFor(probe.url);
    CheckLine line;
    if (probe.failure && isProxyKind(probe.failure->kind())) {
        line = CheckLine::problem(name, probe.failure->message(), adviceFor(probe.failure->kind()));
    } else if (route.direct()) {
        line = CheckLine::ok(name, route.source.isEmpty()
                                       ? QStringLiteral("none: the school server is reached directly")
                                       : QStringLiteral("none: %1 exempts the school server").arg(route.source));
    } else {
        line = CheckLine::ok(name, QStringLiteral("%1 (from %2)").arg(route.label(), route.source));
    }
    line.details["proxy"] =
        route.direct() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(route.label().toStdString());
    line.details["source"] =
        route.source.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(route.source.toStdString());
    return line;
}

CheckLine clockLine(const ServerProbe &probe) {
    const QString name = QStringLiteral("clock");
    if (!probe.response)
        return CheckLine::warning(name, QStringLiteral("not compared: no answer from the school server"),
                                  QStringLiteral("Run the check again once the server answers"));
    const auto offset = ServerClock::offsetOf(*probe.response);
    if (!offset)
        return CheckLine::warning(name, QStringLiteral("not compared: the school server's answer has no Date header"),
                                  QStringLiteral("Compare this computer's clock with the server's by hand"));
    const QString found = QStringLiteral("this computer's clock is ") + ServerClock::difference(*offset);
    CheckLine line = ServerClock::warning(offset)
                         ? CheckLine::problem(name, found,
                                              QStringLiteral("Set this computer's clock before an exam starts, or turn "
                                                             "on its time synchronisation (timedatectl set-ntp true)"))
                         : CheckLine::ok(name, found);
    line.details["server_minus_this_computer_seconds"] = qint64(offset->count());
    return line;
}

}  // namespace veltra::readiness
