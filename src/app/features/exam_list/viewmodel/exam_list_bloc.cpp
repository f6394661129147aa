#include "features/exam_list/viewmodel/exam_list_bloc.h"

#include "core/logging.h"
#include "core/student_facing_error.h"
#include "platform/clock.h"

namespace veltra {

namespace {

const QString kNotLocal = QStringLiteral("Exam is no longer available locally.");
const QString kNoItems = QStringLiteral("This exam has no synced items.");

// The text for an exam that cannot be started. The available case yields an empty text and is not
// reached from the start handler, which asks only about the others.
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
                           std::shared_ptr<ExamAttemptActions> attempts, std::shared_ptr<platform::Clock> clock)
    : Bloc(ExamListInitial{}), repository_(std::move(repository)), attempts_(std::move(attempts)),
      clock_(std::move(clock)) {
    on<ExamListRequested>(&ExamListBloc::onExamListRequested);
    on<ExamStartAccessSubmitted>(&ExamListBloc::onExamStartAccessSubmitted);
    on<ExamReopenAccessSubmitted>(&ExamListBloc::onExamReopenAccessSubmitted);
    on<ExamExtensionAccessSubmitted>(&ExamListBloc::onExamExtensionAccessSubmitted);
    on<ExamPendingSubmissionRetried>(&ExamListBloc::onExamPendingSubmissionRetried);
}

// Returns a copy, not a pointer into exams_: another handler may replace the list while the caller
// waits. Both ids have to match.
std::optional<ExamListItemModel> ExamListBloc::findLoadedExam(qint64 examId, qint64 classlistId) const {
    for (const auto &exam : exams_)
        if (exam.id == examId && exam.classlistId == classlistId) return exam;
    return std::nullopt;
}

void ExamListBloc::emitKeptList(std::set<qint64> retrying, std::optional<QString> message) {
    emitState(ExamListLoaded{exams_, std::move(retrying), std::move(message)});
}

// Two states in a row: the denial, which the screen shows as a notice, then the kept list, which
// brings the cards back.
void ExamListBloc::denyAndRestore(const QString &message) {
    emitState(ExamAccessDenied{message});
    if (!exams_.empty()) emitKeptList();
}

// The grant goes first so that the screen opens the exam, then the list returns for the page
// behind it.
void ExamListBloc::grant(ExamAccessGranted granted) {
    emitState(std::move(granted));
    emitKeptList();
}

QCoro::Task<> ExamListBloc::onExamListRequested(ExamListRequested event) {
    emitState(ExamListLoading{});
    auto loading = attemptForStudent([&] { return loadClassExams(event); }, log::exam(), "Loading the exam list",
                                     "Unable to load exam list.");
    auto loaded = co_await std::move(loading);
    if (!loaded.value) co_return emitState(ExamListFailure{loaded.failure});
    exams_ = std::move(*loaded.value);
    emitKeptList();
}

// An attempt left open that the student can no longer get back into is closed and queued when
// the list meets it, so its card offers "Resubmit" instead of keeping the answers here for good.
QCoro::Task<std::vector<ExamListItemModel>> ExamListBloc::loadClassExams(ExamListRequested event) {
    auto reading = repository_->getClassExams(event.classlistId, event.userId);
    std::vector<ExamListItemModel> exams = co_await std::move(reading);
    const DateTime now = clock_->now();
    bool queued = false;
    for (const auto &exam : exams) {
        if (!exam.canNoLongerContinue(now)) continue;
        try {
            auto queueing = attempts_->queueStrandedAttempt(exam.classlistId, exam.id, event.userId, now);
            if (co_await std::move(queueing)) queued = true;
        } catch (const std::exception &e) {
            // The card stays as it was; the next load tries again.
            qCWarning(log::exam()) << "Queueing the answers of an attempt left open failed:" << e.what();
        }
    }
    if (!queued) co_return exams;
    auto again = repository_->getClassExams(event.classlistId, event.userId);
    co_return co_await std::move(again);
}

QCoro::Task<> ExamListBloc::onExamStartAccessSubmitted(ExamStartAccessSubmitted event) {
    const auto exam = findLoadedExam(event.examId, event.classlistId);
    if (!exam) co_return denyAndRestore(kNotLocal);
    const auto availability = exam->availability(clock_->now());
    if (availability != ExamListAvailability::available) co_return denyAndRestore(startRefusal(availability));
    if (exam->itemCount == 0) co_return denyAndRestore(kNoItems);
    auto checking =
        attemptForStudent(
            [&] { return repository_->examPasswordMatches(event.classlistId, event.examId, event.password); },
            log::exam(), "Checking the exam password", "Unable to verify exam access.");
    const auto matches = co_await std::move(checking);
    if (!matches.value) co_return denyAndRestore(matches.failure);
    if (!*matches.value) co_return denyAndRestore(QStringLiteral("Invalid exam password."));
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
    auto checking =
        attemptForStudent(
            [&] { return repository_->reopenPasswordMatches(event.classlistId, event.examId, event.password); },
            log::exam(), "Checking the reopen password", "Unable to verify reopen access.");
    const auto matches = co_await std::move(checking);
    if (!matches.value) co_return denyAndRestore(matches.failure);
    if (!*matches.value) co_return denyAndRestore(QStringLiteral("Invalid reopen password."));
    grant(ExamAccessGranted{*exam, ExamAccessMode::reopen, event.userId, std::nullopt, minutes});
}

QCoro::Task<> ExamListBloc::onExamExtensionAccessSubmitted(ExamExtensionAccessSubmitted event) {
    const auto exam = findLoadedExam(event.examId, event.classlistId);
    if (!exam) co_return denyAndRestore(kNotLocal);
    if (!exam->canExtendOutsideExam())
        co_return denyAndRestore(QStringLiteral("This exam cannot be extended right now."));
    auto extending = attemptForStudent(
        [&] {
            return attempts_->extendAttemptOutsideSession(event.classlistId, event.examId, clock_->now(),
                                                          event.password, event.userId);
        },
        log::exam(), "Extending the exam", "Unable to extend this exam.");
    const auto minutes = co_await std::move(extending);
    if (!minutes.value) co_return denyAndRestore(minutes.failure);
    grant(ExamAccessGranted{*exam, ExamAccessMode::reopen, event.userId, std::nullopt, *minutes.value});
}

QCoro::Task<> ExamListBloc::onExamPendingSubmissionRetried(ExamPendingSubmissionRetried event) {
    const auto exam = findLoadedExam(event.examId, event.classlistId);
    if (!exam) co_return denyAndRestore(kNotLocal);
    if (exam->availability(clock_->now()) != ExamListAvailability::pendingSubmission)
        co_return denyAndRestore(QStringLiteral("This exam is not waiting for submission."));
    if (stateIs<ExamListLoaded>() && stateAs<ExamListLoaded>().retryingExamIds.count(event.examId)) co_return;
    emitKeptList({event.examId});
    auto resubmitting = attemptForStudent(
        [&]() -> QCoro::Task<bool> {
            auto retrying = attempts_->resubmitPendingSubmission(event.classlistId, event.examId, event.userId);
            const bool accepted = co_await std::move(retrying);
            auto loading = repository_->getClassExams(event.classlistId, event.userId);
            exams_ = co_await std::move(loading);
            co_return accepted;
        },
        log::exam(), "Resubmitting the saved answers", "Unable to resubmit saved answers.");
    const auto outcome = co_await std::move(resubmitting);
    if (!outcome.value) co_return emitKeptList({}, outcome.failure);
    emitKeptList({}, exam->title() + (*outcome.value ? QStringLiteral(" was submitted successfully.")
                                                      : QStringLiteral(" is still saved locally for resubmission.")));
}

}  // namespace veltra
