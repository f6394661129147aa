#pragma once

#include "core/services/api_request.h"

#include <QList>
#include <QSslError>
#include <QString>

class QNetworkReply;

namespace veltra::api {

// What the way to the server adds to a reply: the cause of getting no answer, and the clock and
// TLS session of an answer.

// The cause of a reply that ended without an HTTP answer: the failed TLS handshake's causes
// (untrusted issuer with its name, expiry, host name), the proxy that refused or asks for
// credentials, or Qt's message.
platform::NetworkFailure noAnswerCause(const QNetworkReply &reply, const QList<QSslError> &sslErrors);

// The Date header and the TLS session of a reply, into response.
void readTransport(const QNetworkReply &reply, ApiResponse &response);

}  // namespace veltra::api
