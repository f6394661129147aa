#pragma once

#include "platform/updates/update_framework.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QIODevice;
class QNetworkAccessManager;
class QObject;

namespace veltra::platform {

// A feed file that is not there (HTTP 404, or no such file in a feed directory).
class FeedFileMissing : public UpdateError {
public:
    using UpdateError::UpdateError;
};

// The bounds of one transfer: it fails once more than maxBytes arrive, once nothing arrives
// for inactivityMs, or once the deadline has passed (redirects included).
struct TransferLimits {
    qint64 maxBytes = 0;  // 0: no bound
    int inactivityMs = 30000;
    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever);
};

// Byte counts reported from a worker thread to the GUI thread, each one, in order. The worker
// queues its count and posts a wake-up; the GUI side reports what is queued. finish(), called
// once the worker has ended, reports the rest at once, so no report (the final one least of
// all) waits on, or is lost with, a wake-up still queued behind the worker's end; wake-ups that
// arrive later find nothing left.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay> {
public:
    using Listener = std::function<void(qint64 done, qint64 total)>;
    // Wake-ups are delivered through `context`'s thread; it must outlive the relay's use.
    ProgressRelay(QObject *context, Listener listener);

    // Worker side.
    void post(qint64 done, qint64 total);
    // GUI side: reports what is still queued, then stops listening.
    void finish();

private:
    void deliver();

    QObject *context_;
    Listener listener_;
    std::mutex mutex_;
    std::vector<std::pair<qint64, qint64>> pending_;  // guarded by mutex_
};

// GET of url into sink within limits; checks every redirect with isAllowed before it is
// followed. onBytes receives the bytes so far and the expected total (0: unknown). Throws
// UpdateError naming the cause; FeedFileMissing for 404.
QCoro::Task<> httpTransfer(QNetworkAccessManager &network, QUrl url, QIODevice *sink, TransferLimits limits,
                           std::function<bool(const QUrl &)> isAllowed,
                           std::function<void(qint64, qint64)> onBytes);

// The whole file at path if it holds at most maxBytes; FeedFileMissing when there is none.
QCoro::Task<QByteArray> readLocalFile(QString path, qint64 maxBytes);

// Copies source to target on a worker thread, reporting bytes through the relay; fails once the
// source holds more than maxBytes (0: no bound).
QCoro::Task<> copyLocalFile(QString source, QString target, qint64 maxBytes, std::shared_ptr<ProgressRelay> relay);

}  // namespace veltra::platform
