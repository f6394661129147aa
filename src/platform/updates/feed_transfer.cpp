#include "platform/updates/feed_transfer.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace veltra::platform {

namespace {

constexpr qint64 chunkSize = 256 * 1024;

QString shown(const QUrl &url) { return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery); }

QString tooLarge(qint64 maxBytes, const QString &what) {
    return QStringLiteral("The update feed sent more than the %1 bytes allowed for %2").arg(maxBytes).arg(what);
}

}  // namespace

ProgressRelay::ProgressRelay(QObject *context, Listener listener)
    : context_(context), listener_(std::move(listener)) {}

void ProgressRelay::post(qint64 done, qint64 total) {
    {
        const std::lock_guard lock(mutex_);
        pending_.emplace_back(done, total);
    }
    QMetaObject::invokeMethod(context_, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
}

void ProgressRelay::deliver() {
    if (!listener_) return;
    std::vector<std::pair<qint64, qint64>> reports;
    {
        const std::lock_guard lock(mutex_);
        reports.swap(pending_);
    }
    for (const auto &[done, total] : reports) listener_(done, total);
}

void ProgressRelay::finish() {
    deliver();
    listener_ = nullptr;
}

QCoro::Task<> httpTransfer(QNetworkAccessManager &network, QUrl url, QIODevice *sink, TransferLimits limits,
                           std::function<bool(const QUrl &)> isAllowed,
                           std::function<void(qint64, qint64)> onBytes) {
    if (limits.deadline.hasExpired())
        throw UpdateError(QStringLiteral("Network timeout: the update check ran out of time before %1").arg(shown(url)));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = network.get(request);
    QString failure;
    bool idleTimeout = false, deadlineTimeout = false;
    qint64 received = 0;
    QTimer idle, deadline;
    idle.setSingleShot(true);
    idle.setInterval(limits.inactivityMs);
    deadline.setSingleShot(true);
    // Aborts are queued: an abort finishes the reply at once, which would resume this coroutine
    // (and end its frame) inside the very handler that asked for it.
    auto fail = [&failure, reply](const QString &why) {
        if (failure.isEmpty()) failure = why;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(&idle, &QTimer::timeout, reply, [&] {
        idleTimeout = true;
        fail(QString());
    });
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        deadlineTimeout = true;
        fail(QString());
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl &target) {
        if (isAllowed(target)) emit reply->redirectAllowed();
        else fail(QStringLiteral("The update server redirected to an address that is not allowed: %1").arg(shown(target)));
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (limits.maxBytes > 0 && announced > limits.maxBytes) fail(tooLarge(limits.maxBytes, shown(url)));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        idle.start();
        const QByteArray data = reply->readAll();
        if (!failure.isEmpty() || idleTimeout || deadlineTimeout) return;
        if (limits.maxBytes > 0 && received + data.size() > limits.maxBytes)
            return fail(tooLarge(limits.maxBytes, shown(url)));
        if (sink->write(data) != data.size())
            return fail(QStringLiteral("Cannot write the downloaded data: %1").arg(sink->errorString()));
        received += data.size();
        qint64 total = limits.maxBytes;
        if (total <= 0) total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        onBytes(received, total);
    });
    idle.start();
    if (!limits.deadline.isForever()) deadline.start(std::max<qint64>(0, limits.deadline.remainingTime()));
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    idle.stop();
    deadline.stop();
    reply->disconnect();
    reply->deleteLater();
    if (deadlineTimeout)
        throw UpdateError(QStringLiteral("Network timeout: the update check ran out of time while fetching %1")
                              .arg(shown(url)));
    if (idleTimeout)
        throw UpdateError(QStringLiteral("Network timeout: the update server sent nothing for %1 seconds (%2)")
                              .arg(limits.inactivityMs / 1000)
                              .arg(shown(url)));
    if (!failure.isEmpty()) throw UpdateError(failure);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404)
        throw FeedFileMissing(QStringLiteral("Update server answered HTTP 404 (not found) for %1").arg(shown(url)));
    if (status >= 400) throw UpdateError(QStringLiteral("Update server answered HTTP %1 for %2").arg(status).arg(shown(url)));
    if (reply->error() != QNetworkReply::NoError || status != 200)
        throw UpdateError(QStringLiteral("Network error while fetching %1: %2").arg(shown(url), reply->errorString()));
}

QCoro::Task<QByteArray> readLocalFile(QString path, qint64 maxBytes) {
    struct Read {
        QByteArray bytes;
        bool missing = false;
        QString problem;
    };
    auto work = [path, maxBytes]() -> Read {
        QFile f(path);
        if (!f.exists()) return {{}, true, {}};
        if (!f.open(QIODevice::ReadOnly)) return {{}, false, QStringLiteral("Cannot read the update feed file %1").arg(path)};
        // One byte more than allowed tells a file that is too large, however it is growing.
        Read r{f.read(maxBytes + 1), false, {}};
        if (r.bytes.size() > maxBytes) r.problem = tooLarge(maxBytes, path);
        return r;
    };
    QFuture<Read> future = QtConcurrent::run(work);
    const Read read = co_await future;
    if (read.missing) throw FeedFileMissing(QStringLiteral("Update feed file not found: %1").arg(path));
    if (!read.problem.isEmpty()) throw UpdateError(read.problem);
    co_return read.bytes;
}

QCoro::Task<> copyLocalFile(QString source, QString target, qint64 maxBytes, std::shared_ptr<ProgressRelay> relay) {
    auto work = [source, target, maxBytes, relay]() -> QString {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("Update package not found: %1").arg(source);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("Cannot write the update package to %1").arg(target);
        const qint64 total = maxBytes > 0 ? maxBytes : in.size();
        qint64 copied = 0;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(chunkSize);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                return QStringLiteral("Cannot read the update package %1").arg(source);
            if (maxBytes > 0 && copied + chunk.size() > maxBytes) return tooLarge(maxBytes, source);
            if (out.write(chunk) != chunk.size()) return QStringLiteral("Cannot write the update package to %1").arg(target);
            copied += chunk.size();
            relay->post(copied, total);
        }
        return {};
    };
    QFuture<QString> future = QtConcurrent::run(work);
    const QString problem = co_await future;
    // The worker has ended: what it reported and was not delivered yet is reported now, even
    // when its wake-ups are still queued (or the future was complete before this coroutine
    // could suspend).
    relay->finish();
    if (!problem.isEmpty()) throw UpdateError(problem);
}

}  // namespace veltra::platform
