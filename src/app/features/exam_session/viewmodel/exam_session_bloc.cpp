/*
 * Turns the events of the exam screen into states: opening a session, saving answers, reporting
 * time, extending and submitting. Handlers are coroutines that read the loaded state, emit an
 * interim state, await the repository and then emit the outcome. Other events can be handled
 * during an await, so a handler that goes on to emit a loaded state fetches it again. Events are
 * taken by value and live in the coroutine frame, which keeps the lambdas' reference captures
 * valid across the await. Once submission is busy, save results are dropped.
 */
#include "features/exam_session/viewmodel/exam_session_bloc.h"

#include "core/logging.h"
#include "platform/bloc.h"

#include <utility>

namespace veltra {

namespace {

// Awaits a step of a handler; a session refusal's text reaches the student as it is.
template <typename Start>
auto attempt(Start start, const char *what, const char *fallback = "") {
    // The calls that give no fallback text are the ones whose outcome is not read.
    return platform::attemptStep<ExamSessionException>(std::move(start), log::exam(), QString::fromUtf8(what),
                                                       QString::fromUtf8(fallback));
}

}  // namespace

// Works on a copy, so the state the caller holds stays as it was until the result is emitted.
ExamSessionLoaded ExamSessionLoaded::copyWith(Changes c) const {
    ExamSessionLoaded next = *this;
    if (c.session) next.session = std::move(*c.session);
    if (c.savingItemIds) next.savingItemIds = std::move(*c.savingItemIds);
    if (c.savedAtByItemId) next.savedAtByItemId = std::move(*c.savedAtByItemId);
    if (c.saveErrorsByItemId) next.saveErrorsByItemId = std::move(*c.saveErrorsByItemId);
    if (c.submitStatus) next.submitStatus = *c.submitStatus;
    // Two levels of optional meet here: the outer one says whether to touch the message, the inner
    // one is the new value, which may be none.
    if (c.submitMessage) next.submitMessage = std::move(c.submitMessage->value);
    if (c.extensionStatus) next.extensionStatus = *c.extensionStatus;
    if (c.extensionMessage) next.extensionMessage = std::move(c.extensionMessage->value);
    return next;
}

std::optional<DateTime> ExamSessionLoaded::savedAtFor(qint64 itemId) const {
    const auto it = savedAtByItemId.find(itemId);
    if (it == savedAtByItemId.end()) return std::nullopt;
    return it->second;
}

std::optional<QString> ExamSessionLoaded::saveErrorFor(qint64 itemId) const {
    const auto it = saveErrorsByItemId.find(itemId);
    if (it == saveErrorsByItemId.end()) return std::nullopt;
    return it->second;
}

// A failed submission does not count as busy, so the student can go on editing and submit again.
bool ExamSessionLoaded::isSubmissionBusy() const {
    return submitStatus == ExamSubmitStatus::submitting || submitStatus == ExamSubmitStatus::submitted ||
           submitStatus == ExamSubmitStatus::savedLocally;
}

ExamSessionBloc::ExamSessionBloc(std::shared_ptr<ExamSessionRepository> repository)
    : Bloc(ExamSessionInitial{}), repository_(std::move(repository)) {
    on<ExamSessionRequested>(&ExamSessionBloc::onExamSessionRequested);
    on<ExamAnswerChanged>(&ExamSessionBloc::onExamAnswerChanged);
    on<ExamMinutesUsedChanged>(&ExamSessionBloc::onExamMinutesUsedChanged);
    on<ExamSessionTimedOut>(&ExamSessionBloc::onExamSessionTimedOut);
    on<ExamSessionExtensionRequested>(&ExamSessionBloc::onExamSessionExtensionRequested);
    on<ExamSessionSubmitted>(&ExamSessionBloc::onExamSessionSubmitted);
}

// Null in the initial, loading and failure states. The pointer leads into the bloc's current
// state, so it must not be kept across an emit or a co_await.
const ExamSessionLoaded *ExamSessionBloc::loaded() const { return std::get_if<ExamSessionLoaded>(&state()); }

QCoro::Task<> ExamSessionBloc::onExamSessionRequested(ExamSessionRequested event) {
    emitState(ExamSessionLoading{});
    saveCounters_.clear();
    auto opening = attempt([&] { return repository_->openSession(event.request); }, "Opening the exam session",
                           "Unable to prepare the exam session.");
    auto session = co_await std::move(opening);
    if (!session.value) co_return emitState(ExamSessionFailure{session.failure});
    emitState(ExamSessionLoaded{std::move(*session.value), {}, {}, {}, ExamSubmitStatus::idle, std::nullopt,
                                ExamExtensionStatus::idle, std::nullopt});
}

// Saves of one question may overlap, so each edit takes a number and only the latest reports. If
// edit 2 arrives while save 1 is pending, save 1 finds the counter at 2 and ends silently, whether
// it worked or failed.
QCoro::Task<> ExamSessionBloc::onExamAnswerChanged(ExamAnswerChanged event) {
    const ExamSessionLoaded *current = loaded();
    if (!current || current->isSubmissionBusy()) co_return;
    const qint64 itemId = event.itemId;
    // Taken before the first await, so the numbers follow the order in which the edits are
    // handled.
    const quint64 number = ++saveCounters_[itemId];
    {
        // The sets are copied, changed and emitted whole. An old error goes as soon as a new save
        // starts, so a question is not shown as saving and failed at once.
        auto saving = current->savingItemIds;
        saving.insert(itemId);
        auto errors = current->saveErrorsByItemId;
        errors.erase(itemId);
        emitState(current->copyWith({.savingItemIds = std::move(saving), .saveErrorsByItemId = std::move(errors)}));
    }
    std::optional<DateTime> storedAt;
    QString failure;
    // Both catch blocks only record the failure; storedAt stays empty, and that is what marks the
    // save as failed below.
    try {
        auto saving = repository_->saveAnswer(event.request, itemId, event.text, event.updatedAt);
        storedAt = co_await std::move(saving);
    } catch (const ExamSessionException &e) {
        failure = e.message();
    } catch (...) {
        const QString cause = log::currentError();
        // exchange stores the new cause and returns the previous one, so causes A, A, B give two
        // log lines. The entry is erased after a successful save, and the same cause is then
        // logged anew.
        if (std::exchange(loggedSaveFailures_[itemId], cause) != cause)
            qCWarning(log::exam).noquote() << QStringLiteral("Saving an answer failed: ") + cause;
        failure = QStringLiteral("Unable to save this answer locally.");
    }
    // A newer edit of this question is being saved and will report instead.
    if (saveCounters_[itemId] != number) co_return;
    if (!storedAt) co_return emitSaveFailure(itemId, failure);
    loggedSaveFailures_.erase(itemId);
    // The session may have been reloaded or a submission begun during the wait; the result then no
    // longer belongs on the screen.
    current = loaded();
    if (!current || current->isSubmissionBusy()) co_return;
    auto saving = current->savingItemIds;
    saving.erase(itemId);
    auto savedAt = current->savedAtByItemId;
    const auto known = savedAt.find(itemId);
    // The shown time never moves backwards: with 10:05 known, a save that reports 10:04 leaves it
    // alone.
    if (known == savedAt.end() || known->second < *storedAt) savedAt[itemId] = *storedAt;
    auto errors = current->saveErrorsByItemId;
    errors.erase(itemId);
    emitState(current->copyWith({.savingItemIds = std::move(saving),
                                 .savedAtByItemId = std::move(savedAt),
                                 .saveErrorsByItemId = std::move(errors)}));
}

// Leaves savedAtByItemId untouched, so the time of the last good save remains available beside the
// error.
void ExamSessionBloc::emitSaveFailure(qint64 itemId, const QString &message) {
    const ExamSessionLoaded *current = loaded();
    if (!current || current->isSubmissionBusy()) return;
    auto saving = current->savingItemIds;
    saving.erase(itemId);
    auto errors = current->saveErrorsByItemId;
    errors[itemId] = message;
    emitState(current->copyWith({.savingItemIds = std::move(saving), .saveErrorsByItemId = std::move(errors)}));
}

QCoro::Task<> ExamSessionBloc::onExamMinutesUsedChanged(ExamMinutesUsedChanged event) {
    // A lost time report is superseded by the next one.
    auto updating = attempt(
        [&] { return repository_->updateMinutesUsed(event.request, event.minutesUsed, event.updatedAt); },
        "Recording the minutes used");
    co_await std::move(updating);
}

QCoro::Task<> ExamSessionBloc::onExamSessionTimedOut(ExamSessionTimedOut event) {
    // The locked phase of the screen does not depend on it, and submitting closes the attempt.
    auto closing = attempt(
        [&] { return repository_->closeAttemptForTimeout(event.request, event.minutesUsed, event.closedAt); },
        "Closing the attempt at its time limit");
    co_await std::move(closing);
}

// The guard and the extending status both come before the first await, so a second request made
// meanwhile finds the status set and is ignored.
QCoro::Task<> ExamSessionBloc::onExamSessionExtensionRequested(ExamSessionExtensionRequested event) {
    const ExamSessionLoaded *current = loaded();
    if (!current || current->isSubmissionBusy() || current->extensionStatus == ExamExtensionStatus::extending)
        co_return;
    emitState(current->copyWith({.extensionStatus = ExamExtensionStatus::extending, .extensionMessage = MessageArg{}}));
    auto extending = attempt(
        [&] { return repository_->extendSession(event.request, event.password, event.minutesUsed, event.extendedAt); },
        "Extending the exam", "Unable to extend this exam. Please try again.");
    auto session = co_await std::move(extending);
    if (!session.value) co_return emitExtensionFailure(session.failure);
    // Unlike a save result, an extension is applied even if a submission has started; copyWith
    // leaves the submit status as it is.
    current = loaded();
    if (!current) co_return;
    // Must be built before the session is moved into the new state below. With extensionMinutes at
    // 15 it reads "Exam time extended by 15 minutes."
    const QString message = QStringLiteral("Exam time extended by ") +
                            QString::number(session.value->attempt.extensionMinutes) + QStringLiteral(" minutes.");
    emitState(current->copyWith({.session = std::move(*session.value),
                                 .extensionStatus = ExamExtensionStatus::extended,
                                 .extensionMessage = MessageArg{message}}));
}

// The session is not replaced, so the time limit stays as it was.
void ExamSessionBloc::emitExtensionFailure(const QString &message) {
    const ExamSessionLoaded *current = loaded();
    if (!current) return;
    emitState(current->copyWith({.extensionStatus = ExamExtensionStatus::failed, .extensionMessage = MessageArg{message}}));
}

// The answers to submit come with the event, not from the saved state. Emitting submitting before
// the await locks out further edits and a second submission.
QCoro::Task<> ExamSessionBloc::onExamSessionSubmitted(ExamSessionSubmitted event) {
    const ExamSessionLoaded *current = loaded();
    if (!current || current->isSubmissionBusy()) co_return;
    emitState(current->copyWith({.savingItemIds = std::set<qint64>{},
                                 .saveErrorsByItemId = std::map<qint64, QString>{},
                                 .submitStatus = ExamSubmitStatus::submitting,
                                 .submitMessage = MessageArg{}}));
    auto submitting = attempt(
        [&] { return repository_->submitSession(event.request, event.answers, event.minutesUsed, event.submittedAt); },
        "Finalising the submission", "Unable to finalize this exam locally. Please try again.");
    const auto submitted = co_await std::move(submitting);
    if (!submitted.value) co_return emitSubmitFailure(submitted.failure);
    const ExamSubmissionResult &result = *submitted.value;
    current = loaded();
    if (!current) co_return;
    // Any outcome other than submitted counts as saved locally. Both statuses are busy, so the
    // attempt stays closed to edits.
    emitState(current->copyWith({.savingItemIds = std::set<qint64>{},
                                 .saveErrorsByItemId = std::map<qint64, QString>{},
                                 .submitStatus = result.outcome == ExamSubmissionOutcome::submitted
                                                     ? ExamSubmitStatus::submitted
                                                     : ExamSubmitStatus::savedLocally,
                                 .submitMessage = MessageArg{result.message}}));
}

// Moving to failed ends the busy phase and with it the lock on editing and submitting.
void ExamSessionBloc::emitSubmitFailure(const QString &message) {
    const ExamSessionLoaded *current = loaded();
    if (!current) return;
    emitState(current->copyWith({.submitStatus = ExamSubmitStatus::failed, .submitMessage = MessageArg{message}}));
}

}  // namespace veltra
