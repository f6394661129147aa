#include "features/exam_session/model/session_attempt_actions.h"

#include "features/exam_session/model/exam_session_repository.h"

namespace veltra {

SessionAttemptActions::SessionAttemptActions(std::shared_ptr<ExamSessionRepository> repository)
    : repository_(std::move(repository)) {}

QCoro::Task<qint64> SessionAttemptActions::extendAttemptOutsideSession(qint64 classlistId, qint64 examId,
                                                                       DateTime extendedAt, QString password,
                                                                       qint64 userId) {
    auto extending = repository_->extendAttemptOutsideSession(classlistId, examId, extendedAt, std::move(password),
                                                              userId);
    co_return co_await std::move(extending);
}

QCoro::Task<bool> SessionAttemptActions::resubmitPendingSubmission(qint64 classlistId, qint64 examId,
                                                                   qint64 userId) {
    auto retrying = repository_->retryPendingSubmission(classlistId, examId, userId);
    const ExamSubmissionResult result = co_await std::move(retrying);
    // Both outcomes are normal returns: submitted gives true, savedLocally gives false and the
    // result's message is dropped.
    co_return result.outcome == ExamSubmissionOutcome::submitted;
}

QCoro::Task<bool> SessionAttemptActions::queueStrandedAttempt(qint64 classlistId, qint64 examId, qint64 userId,
                                                              DateTime now) {
    auto queueing = repository_->queueStrandedAttempt(classlistId, examId, userId, now);
    co_return co_await std::move(queueing);
}

}  // namespace veltra
