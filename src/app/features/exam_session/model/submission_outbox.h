#pragma once

#include "features/exam_session/model/exam_session_model.h"
#include "features/exam_session/model/submission_sender.h"
#include "platform/clock.h"
#include "platform/sqlite/connection.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace veltra {

class LocalDatabase;

// The submission outbox: an attempt's answers queued as the body of its submission, sent through
// SubmissionSender, and sent again on request while the server has not accepted them (the exam
// list's "Resubmit", the IT command line).
class SubmissionOutbox {
public:
    using Connection = platform::sqlite::Connection;

    SubmissionOutbox(std::shared_ptr<LocalDatabase> database, std::shared_ptr<QNetworkAccessManager> http,
                     std::shared_ptr<platform::Clock> clock);

    // A step inside the caller's transaction: the attempt's answers in question order become the
    // body of its unsent outbox row (the newest unsent row again, or a new one).
    static PreparedSubmission queueSubmission(Connection &c, qint64 classlistId, qint64 examId, qint64 userId,
                                              const QString &stamp);

    // A failed send is a result, not an error.
    QCoro::Task<SubmissionSendReport> sendPreparedSubmission(PreparedSubmission prepared);
    // The newest unsent row of the attempt, or the attempt closed by its time limit queued now,
    // sent again.
    QCoro::Task<ExamSubmissionResult> retryPendingSubmission(qint64 classlistId, qint64 examId, qint64 userId);
    // retryPendingSubmission with the failure text of a send that was not accepted.
    QCoro::Task<SubmissionSendReport> resendPendingSubmission(qint64 classlistId, qint64 examId, qint64 userId);
    // An attempt left open that the student can no longer continue at now, closed and queued in
    // one transaction (see stranded_attempts.h); false when it is not such an attempt. Nothing
    // is sent.
    QCoro::Task<bool> queueStrandedAttempt(qint64 classlistId, qint64 examId, qint64 userId, DateTime now);

private:
    static QString buildSubmissionPayloadJson(Connection &c, qint64 classlistId, qint64 examId, qint64 userId);
    static qint64 queueSubmissionOutbox(Connection &c, qint64 classlistId, qint64 examId, const QString &payload,
                                        const QString &stamp, qint64 userId);
    QCoro::Task<PreparedSubmission> preparePendingSubmissionForRetry(qint64 classlistId, qint64 examId,
                                                                    qint64 userId);

    std::shared_ptr<LocalDatabase> database_;
    std::shared_ptr<platform::Clock> clock_;
    SubmissionSender sender_;
};

}  // namespace veltra
