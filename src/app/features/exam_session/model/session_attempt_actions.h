#pragma once

#include "features/exam_list/model/exam_attempt_actions.h"

#include <memory>

namespace veltra {

// A forward declaration is enough for the shared pointer and keeps the session's headers out of
// this one.
class ExamSessionRepository;

// The exam list's attempt actions, carried out by the session repository.
class SessionAttemptActions : public ExamAttemptActions {
public:
    explicit SessionAttemptActions(std::shared_ptr<ExamSessionRepository> repository);

    QCoro::Task<qint64> extendAttemptOutsideSession(qint64 classlistId, qint64 examId, DateTime extendedAt,
                                                    QString password, qint64 userId) override;
    QCoro::Task<bool> resubmitPendingSubmission(qint64 classlistId, qint64 examId, qint64 userId) override;
    QCoro::Task<bool> queueStrandedAttempt(qint64 classlistId, qint64 examId, qint64 userId, DateTime now) override;

private:
    std::shared_ptr<ExamSessionRepository> repository_;
};

}  // namespace veltra
