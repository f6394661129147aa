#include "features/exam_session/viewmodel/exam_session_bloc.h"

#include "core/logging.h"

#include <utility>

namespace veltra {

ExamSessionLoaded ExamSessionLoaded::copyWith(Changes c) const {
    ExamSessionLoaded next = *this;
    if (c.session) next.session = std::move(*c.session);
    if (c.savingItemIds) next.savingItemIds = std::move(*c.savingItemIds);
    if (c.savedAtByItemId) next.savedAtByItemId = std::move(*c.savedAtByItemId);
    if (c.saveErrorsByItemId) next.saveErrorsByItemId = std::move(*c.saveErrorsByItemId);
    if (c.submitStatus) next.submitStatus = *c.submitStatus;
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

std::function<bool(qint64)> ExamSessionLoaded::isSavingFunction() const {
    return [ids = savingItemIds](qint64 id) { return ids.count(id) > 0; };
}

std::function<std::optional<DateTime>(qint64)> ExamSessionLoaded::savedAtForFunction() const {
    return [self = *this](qint64 id) { return self.savedAtFor(id); };
}

std::function<std::optional<QString>(qint64)> ExamSessionLoaded::saveErrorForFunction() const {
    return [self = *this](qint64 id) { return self.saveErrorFor(id); };
}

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

const ExamSessionLoaded *ExamSessionBloc::loaded() const { return std::get_if<ExamSessionLoaded>(&state()); }

QCoro::Task<> ExamSessionBloc::onExamSessionRequested(ExamSessionRequested event) {
    emitState(ExamSessionLoading{});
    saveCounters_.clear();
    QString failure;
    try {
        auto opening = repository_->openSession(event.request);
        ExamSessionModel session = co_await std::move(opening);
        emitState(ExamSessionLoaded{std::move(session), {}, {}, {}, ExamSubmitStatus::idle, std::nullopt,
                                    ExamExtensionStatus::idle, std::nullopt});
        co_return;
    } catch (const ExamSessionException &e) {
        failure = e.message();
    } catch (...) {
        qCWarning(log::exam).noquote() << QStringLiteral("Opening the exam session failed: ") + log::currentError();
        failure = QStringLiteral("Unable to prepare the exam session.");
    }
    emitState(ExamSessionFailure{failure});
}

QCoro::Task<> ExamSessionBloc::onExamAnswerChanged(ExamAnswerChanged event) {
    const ExamSessionLoaded *current = loaded();
    if (!current || current->isSubmissionBusy()) co_return;
    const qint64 itemId = event.itemId;
    const quint64 number = ++saveCounters_[itemId];
    {
        auto saving = current->savingItemIds;
        saving.insert(itemId);
        auto errors = current->saveErrorsByItemId;
        errors.erase(itemId);
        emitState(current->copyWith({.savingItemIds = std::move(saving), .saveErrorsByItemId = std::move(errors)}));
    }
    std::optional<DateTime> storedAt;
    QString failure;
    try {
        auto saving = repository_->saveAnswer(event.request, itemId, event.text, event.updatedAt);
        storedAt = co_await std::move(saving);
    } catch (const ExamSessionException &e) {
        failure = e.message();
    } catch (...) {
        const QString cause = log::currentError();
        if (std::exchange(loggedSaveFailures_[itemId], cause) != cause)
            qCWarning(log::exam).noquote() << QStringLiteral("Saving an answer failed: ") + cause;
        failure = QStringLiteral("Unable to save this answer locally.");
    }
    // A newer edit of this question is being saved and will report instead.
    if (saveCounters_[itemId] != number) co_return;
    if (!storedAt) co_return emitSaveFailure(itemId, failure);
    loggedSaveFailures_.erase(itemId);
    current = loaded();
    if (!current || current->isSubmissionBusy()) co_return;
    auto saving = current->savingItemIds;
    saving.erase(itemId);
    auto savedAt = current->savedAtByItemId;
    const auto known = savedAt.find(itemId);
    if (known == savedAt.end() || known->second < *storedAt) savedAt[itemId] = *storedAt;
    auto errors = current->saveErrorsByItemId;
    errors.erase(itemId);
    emitState(current->copyWith({.savingItemIds = std::move(saving),
                                 .savedAtByItemId = std::move(savedAt),
                                 .saveErrorsByItemId = std::move(errors)}));
}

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
    try {
        auto updating = repository_->updateMinutesUsed(event.request, event.minutesUsed, event.updatedAt);
        co_await std::move(updating);
    } catch (...) {
        // A lost time report is superseded by the next one.
        qCWarning(log::exam).noquote() << QStringLiteral("Recording the minutes used failed: ") + log::currentError();
    }
}

QCoro::Task<> ExamSessionBloc::onExamSessionTimedOut(ExamSessionTimedOut event) {
    try {
        auto closing = repository_->closeAttemptForTimeout(event.request, event.minutesUsed, event.closedAt);
        co_await std::move(closing);
    } catch (...) {
        // The locked phase of the screen does not depend on it, and submitting closes the attempt.
        qCWarning(log::exam).noquote() << QStringLiteral("Closing the attempt at its time limit failed: ") + log::currentError();
    }
}

QCoro::Task<> ExamSessionBloc::onExamSessionExtensionRequested(ExamSessionExtensionRequested event) {
    const ExamSessionLoaded *current = loaded();
    if (!current || current->isSubmissionBusy() || current->extensionStatus == ExamExtensionStatus::extending)
        co_return;
    emitState(current->copyWith({.extensionStatus = ExamExtensionStatus::extending, .extensionMessage = MessageArg{}}));
    std::optional<ExamSessionModel> session;
    QString failure;
    try {
        auto extending = repository_->extendSession(event.request, event.password, event.minutesUsed, event.extendedAt);
        session = co_await std::move(extending);
    } catch (const ExamSessionException &e) {
        failure = e.message();
    } catch (...) {
        qCWarning(log::exam).noquote() << QStringLiteral("Extending the exam failed: ") + log::currentError();
        failure = QStringLiteral("Unable to extend this exam. Please try again.");
    }
    if (!session) co_return emitExtensionFailure(failure);
    current = loaded();
    if (!current) co_return;
    const QString message = QStringLiteral("Exam time extended by ") + QString::number(session->attempt.extensionMinutes) +
                            QStringLiteral(" minutes.");
    emitState(current->copyWith({.session = std::move(*session),
                                 .extensionStatus = ExamExtensionStatus::extended,
                                 .extensionMessage = MessageArg{message}}));
}

void ExamSessionBloc::emitExtensionFailure(const QString &message) {
    const ExamSessionLoaded *current = loaded();
    if (!current) return;
    emitState(current->copyWith({.extensionStatus = ExamExtensionStatus::failed, .extensionMessage = MessageArg{message}}));
}

QCoro::Task<> ExamSessionBloc::onExamSessionSubmitted(ExamSessionSubmitted event) {
    const ExamSessionLoaded *current = loaded();
    if (!current || current->isSubmissionBusy()) co_return;
    emitState(current->copyWith({.savingItemIds = std::set<qint64>{},
                                 .saveErrorsByItemId = std::map<qint64, QString>{},
                                 .submitStatus = ExamSubmitStatus::submitting,
                                 .submitMessage = MessageArg{}}));
    std::optional<ExamSubmissionResult> result;
    QString failure;
    try {
        auto submitting = repository_->submitSession(event.request, event.answers, event.minutesUsed, event.submittedAt);
        result = co_await std::move(submitting);
    } catch (const ExamSessionException &e) {
        failure = e.message();
    } catch (...) {
        qCWarning(log::exam).noquote() << QStringLiteral("Finalising the submission failed: ") + log::currentError();
        failure = QStringLiteral("Unable to finalize this exam locally. Please try again.");
    }
    if (!result) co_return emitSubmitFailure(failure);
    current = loaded();
    if (!current) co_return;
    emitState(current->copyWith({.savingItemIds = std::set<qint64>{},
                                 .saveErrorsByItemId = std::map<qint64, QString>{},
                                 .submitStatus = result->outcome == ExamSubmissionOutcome::submitted
                                                     ? ExamSubmitStatus::submitted
                                                     : ExamSubmitStatus::savedLocally,
                                 .submitMessage = MessageArg{result->message}}));
}

void ExamSessionBloc::emitSubmitFailure(const QString &message) {
    const ExamSessionLoaded *current = loaded();
    if (!current) return;
    emitState(current->copyWith({.submitStatus = ExamSubmitStatus::failed, .submitMessage = MessageArg{message}}));
}

}  // namespace veltra
