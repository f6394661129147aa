#pragma once

#include "core/database/date_time.h"
#include "features/exam_session/model/exam_attempt_store.h"
#include "features/exam_session/model/exam_session_model.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace veltra {

class SubmissionOutbox;

// What the session's state machine and the exam list's attempt actions ask of an attempt: the
// attempt store's operations, and the submission, made final in the store and then sent from the
// outbox. Test doubles override what they need.
class ExamSessionRepository {
public:
    ExamSessionRepository(std::shared_ptr<ExamAttemptStore> store, std::shared_ptr<SubmissionOutbox> outbox);
    virtual ~ExamSessionRepository() = default;

    virtual QCoro::Task<ExamSessionModel> openSession(ExamSessionRequest request);
    virtual QCoro::Task<DateTime> saveAnswer(ExamSessionRequest request, qint64 itemId, QString text,
                                             DateTime updatedAt);
    virtual QCoro::Task<> updateMinutesUsed(ExamSessionRequest request, int minutesUsed, DateTime updatedAt);
    virtual QCoro::Task<> closeAttemptForTimeout(ExamSessionRequest request, int minutesUsed, DateTime closedAt);
    virtual QCoro::Task<ExamSessionModel> extendSession(ExamSessionRequest request, QString password, int minutesUsed,
                                                        DateTime extendedAt);
    virtual QCoro::Task<qint64> extendAttemptOutsideSession(qint64 classlistId, qint64 examId, DateTime extendedAt,
                                                            QString password, qint64 userId);
    // Finalised locally in one transaction, then sent; a failed send is the savedLocally outcome.
    virtual QCoro::Task<ExamSubmissionResult> submitSession(ExamSessionRequest request, ExamAnswers answers,
                                                            int minutesUsed, DateTime submittedAt);
    virtual QCoro::Task<ExamSubmissionResult> retryPendingSubmission(qint64 classlistId, qint64 examId,
                                                                     qint64 userId);
    // An attempt left open that the student can no longer continue, closed and queued.
    virtual QCoro::Task<bool> queueStrandedAttempt(qint64 classlistId, qint64 examId, qint64 userId, DateTime now);

private:
    std::shared_ptr<ExamAttemptStore> store_;
    std::shared_ptr<SubmissionOutbox> outbox_;
};

}  // namespace veltra
