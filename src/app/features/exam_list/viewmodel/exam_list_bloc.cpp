#include "features/exam_list/viewmodel/exam_list_bloc.h"

#include "core/logging.h"
#include "features/exam_session/model/exam_session_repository.h"
#include "platform/clock.h"

namespace veltra {

namespace {

const QString kNotLocal = QStringLiteral("Exam is no longer available locally.");
const QString kNoItems = QStringLiteral("This exam has no synced items.");

QString startRefusal(ExamListAvailability a) {
    switch (a) {
    case ExamListAvailability::upcoming: return QStringLiteral("This exam is not available yet.");
    case ExamListAvailability::reopenRequired: return QStringLiteral("This exam must be reopened by the teacher.");
    case ExamListAvailability::reopenAvailable:
        return QStringLiteral("This exam can only be reopened by the teacher.");
    case ExamListAvailability::ended: return QStringLiteral("This exam has already ended.");
    case ExamListAvailability::closed: return QStringLiteral("This exam is closed.");
    case ExamListAvailability::pendingSubmission: return QStringLiteral("This exam is waiting for submission.");
    case ExamListAvailability::submitted: return QStringLiteral("This exam is already submitted.");
    case ExamListAvailability::available: break;
    }
    return QString();
}

}  // namespace

ExamListBloc::ExamListBloc(std::shared_ptr<ExamListRepository> repository,
                           std::shared_ptr<ExamSessionRepository> sessionRepository,
                           std::shared_ptr<platform::Clock> clock)
    : Bloc(ExamListInitial{}), repository_(std::move(repository)), sessionRepository_(std::move(sessionRepository)),
      clock_(std::move(clock)) {
    on<ExamListRequested>(&ExamListBloc::onExamListRequested);
    on<ExamStartAccessSubmitted>(&ExamListBloc::onExamStartAccessSubmitted);
    on<ExamReopenAccessSubmitted>(&ExamListBloc::onExamReopenAccessSubmitted);
    on<ExamExtensionAccessSubmitted>(&ExamListBloc::onExamExtensionAccessSubmitted);
    on<ExamPendingSubmissionRetried>(&ExamListBloc::onExamPendingSubmissionRetried);
}

std::optional<ExamListItemModel> ExamListBloc::findLoadedExam(qint64 examId, qint64 classlistId) const {
    for (const auto &exam : exams_)
        if (exam.id == examId && exam.classlistId == classlistId) return exam;
    return std::nullopt;
}

void ExamListBloc::emitKeptList(std::set<qint64> retrying, std::optional<QString> message) {
    emitState(ExamListLoaded{exams_, std::move(retrying), std::move(message)});
}

void ExamListBloc::denyAndRestore(const QString &message) {
    emitState(ExamAccessDenied{message});
    if (!exams_.empty()) emitKeptList();
}

void ExamListBloc::grant(ExamAccessGranted granted) {
    emitState(std::move(granted));
    emitKeptList();
}

QCoro::Task<> ExamListBloc::onExamListRequested(ExamListRequested event) {
    emitState(ExamListLoading{});
    try {
        auto loading = repository_->getClassExams(event.classlistId, event.userId);
        exams_ = co_await std::move(loading);
    } catch (...) {
        qCWarning(log::exam).noquote() << QStringLiteral("Loading the exam list failed: ") + log::currentError();
        emitState(ExamListFailure{QStringLiteral("Unable to load exam list.")});
        co_return;
    }
    emitKeptList();
}

QCoro::Task<> ExamListBloc::onExamStartAccessSubmitted(ExamStartAccessSubmitted event) {
    const auto exam = findLoadedExam(event.examId, event.classlistId);
    if (!exam) co_return denyAndRestore(kNotLocal);
    const auto availability = exam->availability(clock_->now());
    if (availability != ExamListAvailability::available) co_return denyAndRestore(startRefusal(availability));
    if (exam->itemCount == 0) co_return denyAndRestore(kNoItems);
    bool matches = false;
    try {
        auto checking = repository_->examPasswordMatches(event.classlistId, event.examId, event.password);
        matches = co_await std::move(checking);
    } catch (...) {
        qCWarning(log::exam).noquote() << QStringLiteral("Checking the exam password failed: ") + log::currentError();
        denyAndRestore(QStringLiteral("Unable to verify exam access."));
        co_return;
    }
    if (!matches) co_return denyAndRestore(QStringLiteral("Invalid exam password."));
    grant(ExamAccessGranted{*exam, ExamAccessMode::start, event.userId, event.permitNumber, 0});
}

QCoro::Task<> ExamListBloc::onExamReopenAccessSubmitted(ExamReopenAccessSubmitted event) {
    const DateTime now = clock_->now();
    const auto exam = findLoadedExam(event.examId, event.classlistId);
    if (!exam) co_return denyAndRestore(kNotLocal);
    if (exam->itemCount == 0) co_return denyAndRestore(kNoItems);
    const auto availability = exam->availability(now);
    if (availability != ExamListAvailability::closed && availability != ExamListAvailability::ended &&
        availability != ExamListAvailability::reopenRequired && availability != ExamListAvailability::reopenAvailable)
        co_return denyAndRestore(QStringLiteral("This exam cannot be reopened right now."));
    if (exam->hasReopened()) co_return denyAndRestore(QStringLiteral("This exam has already been reopened once."));
    const qint64 minutes = exam->remainingReopenMinutes(now);
    if (minutes < 1) co_return denyAndRestore(QStringLiteral("This exam has no remaining time to reopen."));
    bool matches = false;
    try {
        auto checking = repository_->reopenPasswordMatches(event.classlistId, event.examId, event.password);
        matches = co_await std::move(checking);
    } catch (...) {
        qCWarning(log::exam).noquote() << QStringLiteral("Checking the reopen password failed: ") + log::currentError();
        denyAndRestore(QStringLiteral("Unable to verify reopen access."));
        co_return;
    }
    if (!matches) co_return denyAndRestore(QStringLiteral("Invalid reopen password."));
    grant(ExamAccessGranted{*exam, ExamAccessMode::reopen, event.userId, std::nullopt, minutes});
}

QCoro::Task<> ExamListBloc::onExamExtensionAccessSubmitted(ExamExtensionAccessSubmitted event) {
    const auto exam = findLoadedExam(event.examId, event.classlistId);
    if (!exam) co_return denyAndRestore(kNotLocal);
    if (!exam->canExtendOutsideExam())
        co_return denyAndRestore(QStringLiteral("This exam cannot be extended right now."));
    qint64 minutes = 0;
    std::optional<QString> refusal;
    try {
        auto extending = sessionRepository_->extendAttemptOutsideSession(event.classlistId, event.examId,
                                                                        clock_->now(), event.password, event.userId);
        minutes = co_await std::move(extending);
    } catch (const ExamSessionException &e) {
        refusal = e.message();
    } catch (...) {
        qCWarning(log::exam).noquote() << QStringLiteral("Extending the exam failed: ") + log::currentError();
        refusal = QStringLiteral("Unable to extend this exam.");
    }
    if (refusal) co_return denyAndRestore(*refusal);
    grant(ExamAccessGranted{*exam, ExamAccessMode::reopen, event.userId, std::nullopt, minutes});
}

QCoro::Task<> ExamListBloc::onExamPendingSubmissionRetried(ExamPendingSubmissionRetried event) {
    const auto exam = findLoadedExam(event.examId, event.classlistId);
    if (!exam) co_return denyAndRestore(kNotLocal);
    if (exam->availability(clock_->now()) != ExamListAvailability::pendingSubmission)
        co_return denyAndRestore(QStringLiteral("This exam is not waiting for submission."));
    if (stateIs<ExamListLoaded>() && stateAs<ExamListLoaded>().retryingExamIds.count(event.examId)) co_return;
    emitKeptList({event.examId});
    QString message;
    try {
        auto retrying = sessionRepository_->retryPendingSubmission(event.classlistId, event.examId, event.userId);
        const ExamSubmissionResult result = co_await std::move(retrying);
        auto loading = repository_->getClassExams(event.classlistId, event.userId);
        exams_ = co_await std::move(loading);
        message = exam->title() + (result.outcome == ExamSubmissionOutcome::submitted
                                       ? QStringLiteral(" was submitted successfully.")
                                       : QStringLiteral(" is still saved locally for resubmission."));
    } catch (const ExamSessionException &e) {
        message = e.message();
    } catch (...) {
        qCWarning(log::exam).noquote() << QStringLiteral("Resubmitting the saved answers failed: ") + log::currentError();
        message = QStringLiteral("Unable to resubmit saved answers.");
    }
    emitKeptList({}, message);
}

}  // namespace veltra
