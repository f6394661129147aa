#include "core/services/api_request.h"

#include "core/config/app_config.h"
#include "core/services/api_transport.h"
#include "platform/address_rules.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace veltra {

ApiBodyTooLargeException::ApiBodyTooLargeException()
    : ApiRequestException(QStringLiteral("The answer is larger than the limit of %1 MiB").arg(api::kMaxBodyBytes >> 20)) {}

}  // namespace veltra

namespace veltra::api {

namespace {

struct MediaType {
    QByteArray type;  // "application/json", lower case
    std::optional<QByteArray> charset;
};

// Splits at semicolons and keeps only the type and the charset: 'Application/JSON;
// charset="UTF-8"' gives type application/json and charset UTF-8. The charset keeps its case, and
// the last one wins if it is repeated. An absent header gives an empty type and no charset.
MediaType parseContentType(const QByteArray &header) {
    MediaType m;
    const QList<QByteArray> parts = header.split(';');
    if (parts.isEmpty()) return m;
    m.type = parts.first().trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts.at(i).trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq <= 0 || p.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray v = p.mid(eq + 1).trimmed();
        // The size test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
        m.charset = v.trimmed();
    }
    return m;
}

bool isUtf8Name(const QByteArray &charset) {
    const QByteArray c = charset.toLower();
    return c == "utf-8" || c == "utf8";
}

// Leaves the deletion to the event loop, because the coroutine may be resumed from inside the
// reply's own finished signal, where deleting it directly is not allowed.
struct DeleteLater {
    void operator()(QNetworkReply *r) const {
        if (r) r->deleteLater();
    }
};

}  // namespace

void requireSecureBaseUrl() {
    const QString base = AppConfig::apiBaseUrl();
    if (base.isEmpty() || platform::isHttpsOrLoopbackHttp(QUrl(base, QUrl::StrictMode))) return;
    // The address itself stays out of the message: it may carry a user name and password.
    throw std::runtime_error("API_BASE_URL must be an https address; plain http is accepted only for a loopback "
                             "host such as 127.0.0.1");
}

QList<QPair<QByteArray, QByteArray>> headers(Body body) {
    QList<QPair<QByteArray, QByteArray>> h{{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    if (body == Body::json)
        h.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=UTF-8")});
    const QString key = AppConfig::apiKey();
    if (!key.isEmpty()) h.append({QByteArrayLiteral("x-api-key"), key.toUtf8()});
    return h;
}

QNetworkRequest buildRequest(const QString &path, Body body) {
    QNetworkRequest request(AppConfig::apiUri(path));
    for (const auto &[name, value] : headers(body)) request.setRawHeader(name, value);
    // With the manual policy a 3xx answer comes back from send() like any other status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

QCoro::Task<ApiResponse> send(QNetworkAccessManager &http, QNetworkRequest request, QByteArray verb,
                              QByteArray body) {
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(AppConfig::apiTimeout());
    // Named, not a temporary inside co_await: g++ 12 mishandles such temporaries.
    auto sending = send(http, std::move(request), std::move(verb), std::move(body), limit);
    co_return co_await std::move(sending);
}

QCoro::Task<ApiResponse> send(QNetworkAccessManager &http, QNetworkRequest request, QByteArray verb,
                              QByteArray body, std::chrono::milliseconds timeLimit) {
    // Qt's own transfer timeout only measures inactivity; this deadline covers the whole
    // exchange, up to the last byte of the body.
    request.setTransferTimeout(0);
    QNetworkReply *raw = nullptr;
    if (verb == "GET") raw = http.get(request);
    else if (verb == "POST") raw = http.post(request, body);
    else raw = http.sendCustomRequest(request, verb, body);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);

    // The body is taken as it arrives into one buffer sized by Content-Length, so a large
    // download is never held twice (the reply's chunks and their joined copy).
    QByteArray received;
    bool tooLarge = false;
    QObject receiver;  // ends the connection with this frame
    QObject::connect(raw, &QNetworkReply::readyRead, &receiver, [&received, &tooLarge, raw] {
        if (tooLarge) return;
        if (received.isEmpty()) {
            const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > 0) received.reserve(std::min(length, kMaxBodyBytes));
        }
        if (received.size() + raw->bytesAvailable() > kMaxBodyBytes) {
            tooLarge = true;
            raw->abort();
            return;
        }
        received.append(raw->readAll());
    });
    // Kept for the cause of a failed handshake; never ignored.
    QList<QSslError> sslErrors;
    QObject::connect(raw, &QNetworkReply::sslErrors, &receiver,
                     [&sslErrors](const QList<QSslError> &errors) { sslErrors << errors; });
    // When the server's Date was current, as near as this side can tell.
    std::optional<std::chrono::system_clock::time_point> headersAt;
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &receiver,
                     [&headersAt] { headersAt = std::chrono::system_clock::now(); });

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    deadline.start(std::max(timeLimit, std::chrono::milliseconds(0)));
    if (!raw->isFinished()) {
        auto awaitable = qCoro(raw);
        auto finished = awaitable.waitForFinished();
        co_await std::move(finished);
    }
    deadline.stop();

    if (tooLarge) throw ApiBodyTooLargeException();
    if (timedOut) {
        const auto ms = timeLimit.count();
        throw ApiRequestException(ms % 1000 == 0
                                      ? QStringLiteral("Request timed out after %1 seconds").arg(ms / 1000)
                                      : QStringLiteral("Request timed out after %1 ms").arg(ms),
                                  ApiRequestException::Kind::timeout);
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw ApiRequestException(noAnswerCause(*raw, sslErrors));
    ApiResponse response;
    response.statusCode = status.toInt();
    // Any status but 200 fails in the caller already; a 200 whose body broke off is no answer.
    if (response.statusCode == 200 && raw->error() != QNetworkReply::NoError)
        throw ApiRequestException(raw->errorString());
    response.contentType = raw->rawHeader("Content-Type");
    response.headersAt = headersAt.value_or(std::chrono::system_clock::now());
    readTransport(*raw, response);
    if (received.size() + raw->bytesAvailable() > kMaxBodyBytes) throw ApiBodyTooLargeException();
    received.append(raw->readAll());
    response.body = std::move(received);
    co_return response;
}

// A declared charset goes before the media type, so JSON marked as Latin-1 is decoded as Latin-1.
// With text/html and no charset, the byte E9 is read as Latin-1 and comes out as C3 A9.
QByteArray bodyAsUtf8(const ApiResponse &response) {
    const MediaType media = parseContentType(response.contentType);
    std::optional<QStringConverter::Encoding> encoding;
    if (media.charset) {
        if (isUtf8Name(*media.charset)) return response.body;
        encoding = QStringConverter::encodingForName(media.charset->constData());
    } else if (media.type == "application/json") {
        return response.body;
    }
    if (!encoding) encoding = QStringConverter::Latin1;
    // Catches spellings of UTF-8 that Qt recognises but isUtf8Name() does not; the bytes then skip
    // the decoder, which would replace invalid sequences.
    if (*encoding == QStringConverter::Utf8) return response.body;
    QStringDecoder decode(*encoding);
    const QString text = decode(response.body);
    return text.toUtf8();
}

// Here invalid UTF-8 does not fail: fromUtf8() puts replacement characters in its place.
QString bodyText(const ApiResponse &response) { return QString::fromUtf8(bodyAsUtf8(response)); }

}  // namespace veltra::api
