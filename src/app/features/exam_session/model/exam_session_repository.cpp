#include "features/exam_session/model/exam_session_repository.h"

#include "features/exam_session/model/submission_outbox.h"

namespace veltra {

ExamSessionRepository::ExamSessionRepository(std::shared_ptr<ExamAttemptStore> store,
                                             std::shared_ptr<SubmissionOutbox> outbox)
    : store_(std::move(store)), outbox_(std::move(outbox)) {}

// Not a coroutine: the request is moved into the store's call, and the store's task becomes the
// return value.
QCoro::Task<ExamSessionModel> ExamSessionRepository::openSession(ExamSessionRequest request) {
    return store_->openSession(std::move(request));
}

QCoro::Task<DateTime> ExamSessionRepository::saveAnswer(ExamSessionRequest request, qint64 itemId, QString text,
                                                        DateTime updatedAt) {
    return store_->saveAnswer(std::move(request), itemId, std::move(text), updatedAt);
}

QCoro::Task<> ExamSessionRepository::updateMinutesUsed(ExamSessionRequest request, int minutesUsed,
                                                       DateTime updatedAt) {
    return store_->updateMinutesUsed(std::move(request), minutesUsed, updatedAt);
}

QCoro::Task<> ExamSessionRepository::closeAttemptForTimeout(ExamSessionRequest request, int minutesUsed,
                                                            DateTime closedAt) {
    return store_->closeAttemptForTimeout(std::move(request), minutesUsed, closedAt);
}

QCoro::Task<ExamSessionModel> ExamSessionRepository::extendSession(ExamSessionRequest request, QString password,
                                                                   int minutesUsed, DateTime extendedAt) {
    return store_->extendSession(std::move(request), std::move(password), minutesUsed, extendedAt);
}

QCoro::Task<qint64> ExamSessionRepository::extendAttemptOutsideSession(qint64 classlistId, qint64 examId,
                                                                       DateTime extendedAt, QString password,
                                                                       qint64 userId) {
    return store_->extendAttemptOutsideSession(classlistId, examId, extendedAt, std::move(password), userId);
}

QCoro::Task<ExamSubmissionResult> ExamSessionRepository::submitSession(ExamSessionRequest request,
                                                                       ExamAnswers answers, int minutesUsed,
                                                                       DateTime submittedAt) {
    // A copy of the shared pointer in the coroutine's frame keeps the outbox alive while the
    // finalising is awaited. After that wait no member of the repository is read.
    auto outbox = outbox_;
    auto finalizing = store_->finalizeSubmissionLocally(std::move(answers), minutesUsed, request, submittedAt);
    // Sending must come second. The prepared record holds the payload and the outbox row's id, and
    // both exist only once the local transaction is done. If finalising throws, the coroutine ends
    // here and nothing is sent.
    PreparedSubmission prepared = co_await std::move(finalizing);
    auto sending = outbox->sendPreparedSubmission(std::move(prepared));
    const SubmissionSendReport report = co_await std::move(sending);
    // The caller gets the outcome and message; the rest of the send report stays here.
    co_return report.result;
}

QCoro::Task<ExamSubmissionResult> ExamSessionRepository::retryPendingSubmission(qint64 classlistId, qint64 examId,
                                                                               qint64 userId) {
    return outbox_->retryPendingSubmission(classlistId, examId, userId);
}

QCoro::Task<bool> ExamSessionRepository::queueStrandedAttempt(qint64 classlistId, qint64 examId, qint64 userId,
                                                              DateTime now) {
    return outbox_->queueStrandedAttempt(classlistId, examId, userId, now);
}

}  // namespace veltra
