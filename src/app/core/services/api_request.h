#pragma once

#include "platform/network_failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace veltra {

// A request that produced no usable answer: connection failure, the time limit, or a body cut
// off. The message is the underlying error, naming the proxy that refused or the certificate
// that was not accepted (core/services/api_transport.h); it never holds the access key.
class ApiRequestException : public std::runtime_error {
public:
    using Kind = platform::NetworkFailure::Kind;
    explicit ApiRequestException(const QString &message, Kind kind = Kind::other)
        : std::runtime_error(message.toStdString()), kind_(kind) {}
    explicit ApiRequestException(const platform::NetworkFailure &failure)
        : ApiRequestException(failure.text, failure.kind) {}
    QString message() const { return QString::fromUtf8(what()); }
    // What kept the answer away, for advice beyond the message.
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The TLS session an https answer came over.
struct ApiTlsSession {
    QString protocol;  // "TLS 1.3"
    QSslCertificate certificate;  // the server's own
};

// An answer whose body ran past api::kMaxBodyBytes; the rest of it was not read.
class ApiBodyTooLargeException : public ApiRequestException {
public:
    ApiBodyTooLargeException();
};

// A complete answer, whatever its status.
struct ApiResponse {
    int statusCode = 0;
    QByteArray contentType;  // the raw Content-Type header, empty when absent
    QByteArray body;
    QByteArray date;  // the raw Date header (the server's clock), empty when absent
    std::chrono::system_clock::time_point headersAt;  // this machine's clock as the headers arrived
    std::optional<ApiTlsSession> tls;
};

// The conventions every request to the school's server follows.
namespace api {

// The most of one answer's body that is read. 12 times the largest body of the generated school
// (exam_items: 40,000 questions, 10.7 MB), which is already a large school.
inline constexpr qint64 kMaxBodyBytes = 128LL * 1024 * 1024;

// Throws std::runtime_error, naming the key, when API_BASE_URL is set but is neither an https
// address nor plain http to a loopback host: the access key, every account's password hash
// and the answers would cross the network readable. Nothing configured passes (every request
// then fails on its own).
void requireSecureBaseUrl();

enum class Body { none, json };

// In the order they are sent: "Accept: application/json"; for a JSON body
// "Content-Type: application/json; charset=UTF-8"; "x-api-key" only when API_KEY is not empty.
QList<QPair<QByteArray, QByteArray>> headers(Body body = Body::none);

// A request for AppConfig::apiUri(path) with the headers above. No cookies, no cache, no
// redirects followed: a redirect would carry the access key elsewhere and lose a POST's body.
QNetworkRequest buildRequest(const QString &path, Body body = Body::none);

// Sends the request and waits for the whole answer, body included, within the time limit
// (AppConfig::apiTimeout() unless given); when it runs out the reply is aborted and
// ApiRequestException reports the time-out. A complete answer is returned whatever its
// status; a connection error, or a 200 answer whose body was cut off, throws. A body that runs
// past kMaxBodyBytes is not read further: the reply is aborted and ApiBodyTooLargeException
// thrown.
QCoro::Task<ApiResponse> send(QNetworkAccessManager &http, QNetworkRequest request, QByteArray verb,
                              QByteArray body = {});
QCoro::Task<ApiResponse> send(QNetworkAccessManager &http, QNetworkRequest request, QByteArray verb,
                              QByteArray body, std::chrono::milliseconds timeLimit);

// The body as UTF-8 bytes under the character-set rule: UTF-8 for "application/json" without a
// charset, the declared charset when there is one (Latin-1 when it is unknown), else Latin-1.
// UTF-8 bodies are passed through unchanged (a JSON parser checks their encoding).
QByteArray bodyAsUtf8(const ApiResponse &response);
QString bodyText(const ApiResponse &response);

}  // namespace api

}  // namespace veltra
