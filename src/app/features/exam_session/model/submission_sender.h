#pragma once

#include "core/database/date_time.h"
#include "features/exam_session/model/exam_session_model.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>

class QNetworkAccessManager;

namespace veltra {

class LocalDatabase;

// One queued submission, ready to be sent: its outbox row, its attempt and the body to send.
struct PreparedSubmission {
    qint64 outboxId = 0;
    qint64 userId = 0;
    qint64 classlistId = 0;
    qint64 examId = 0;
    QString payloadJson;
};

// The outcome of one send with, when the server did not accept it, the text kept in the
// outbox row (without the access key).
struct SubmissionSendReport {
    ExamSubmissionResult result;
    QString failure;
    bool accepted() const { return result.outcome == ExamSubmissionOutcome::submitted; }
};

// Sends a queued submission to the server and keeps the outbox row and the attempt in step with
// the answer: the one road of every submission, whether from the session, the exam list or the
// IT command line.
class SubmissionSender {
public:
    SubmissionSender(std::shared_ptr<LocalDatabase> database, std::shared_ptr<QNetworkAccessManager> http,
                     std::shared_ptr<platform::Clock> clock);

    // A send that fails is a report, never an error; only the bookkeeping of a success can throw.
    QCoro::Task<SubmissionSendReport> sendPreparedSubmission(PreparedSubmission prepared);

    // The text trimmed; longer than maxLength characters: its first maxLength and "...".
    static QString shorten(const QString &text, int maxLength = 300);

private:
    QCoro::Task<> sendSubmissionJson(PreparedSubmission prepared);
    QCoro::Task<> markSubmissionSucceeded(PreparedSubmission prepared, DateTime acceptedAt);
    QCoro::Task<> markSubmissionFailed(PreparedSubmission prepared, QString text);
    static QString normalizeSubmissionError(std::exception_ptr error);

    std::shared_ptr<LocalDatabase> database_;
    std::shared_ptr<QNetworkAccessManager> http_;
    std::shared_ptr<platform::Clock> clock_;
};

}  // namespace veltra
