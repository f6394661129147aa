#pragma once

#include "core/database/date_time.h"
#include "features/exam_session/model/exam_session_model.h"
#include "features/exam_session/model/exam_session_repository.h"
#include "platform/bloc.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>

namespace veltra {

struct ExamSessionRequested {
    ExamSessionRequest request;
};
struct ExamAnswerChanged {
    ExamSessionRequest request;
    qint64 itemId = 0;
    QString text;
    DateTime updatedAt;
};
struct ExamMinutesUsedChanged {
    ExamSessionRequest request;
    int minutesUsed = 0;
    DateTime updatedAt;
};
struct ExamSessionTimedOut {
    ExamSessionRequest request;
    int minutesUsed = 0;
    DateTime closedAt;
};
struct ExamSessionExtensionRequested {
    ExamSessionRequest request;
    QString password;
    int minutesUsed = 0;
    DateTime extendedAt;
};
struct ExamSessionSubmitted {
    ExamSessionRequest request;
    ExamAnswers answers;
    int minutesUsed = 0;
    DateTime submittedAt;
};
using ExamSessionEvent = std::variant<ExamSessionRequested, ExamAnswerChanged, ExamMinutesUsedChanged,
                                      ExamSessionTimedOut, ExamSessionExtensionRequested, ExamSessionSubmitted>;

struct ExamSessionInitial {};
struct ExamSessionLoading {};
struct ExamSessionFailure {
    QString message;
};

// An explicit message argument of copyWith: a text, or none to clear the message.
struct MessageArg {
    std::optional<QString> value;
};

struct ExamSessionLoaded {
    ExamSessionModel session;
    std::set<qint64> savingItemIds;
    std::map<qint64, DateTime> savedAtByItemId;
    std::map<qint64, QString> saveErrorsByItemId;
    ExamSubmitStatus submitStatus = ExamSubmitStatus::idle;
    std::optional<QString> submitMessage;
    ExamExtensionStatus extensionStatus = ExamExtensionStatus::idle;
    std::optional<QString> extensionMessage;

    // Absent fields keep their value. For the two messages only an absent argument keeps the
    // message; MessageArg{} (no text) clears it.
    struct Changes {
        std::optional<ExamSessionModel> session{};
        std::optional<std::set<qint64>> savingItemIds{};
        std::optional<std::map<qint64, DateTime>> savedAtByItemId{};
        std::optional<std::map<qint64, QString>> saveErrorsByItemId{};
        std::optional<ExamSubmitStatus> submitStatus{};
        std::optional<MessageArg> submitMessage{};
        std::optional<ExamExtensionStatus> extensionStatus{};
        std::optional<MessageArg> extensionMessage{};
    };
    ExamSessionLoaded copyWith(Changes changes) const;

    bool isSaving(qint64 itemId) const { return savingItemIds.count(itemId) > 0; }
    std::optional<DateTime> savedAtFor(qint64 itemId) const;
    std::optional<QString> saveErrorFor(qint64 itemId) const;

    // Submitting, submitted or saved locally: answer entry is over.
    bool isSubmissionBusy() const;
};

using ExamSessionState = std::variant<ExamSessionInitial, ExamSessionLoading, ExamSessionFailure, ExamSessionLoaded>;

// The state machine behind the exam-session screen.
class ExamSessionBloc : public platform::Bloc<ExamSessionEvent, ExamSessionState> {
public:
    explicit ExamSessionBloc(std::shared_ptr<ExamSessionRepository> repository);

private:
    QCoro::Task<> onExamSessionRequested(ExamSessionRequested event);
    QCoro::Task<> onExamAnswerChanged(ExamAnswerChanged event);
    QCoro::Task<> onExamMinutesUsedChanged(ExamMinutesUsedChanged event);
    QCoro::Task<> onExamSessionTimedOut(ExamSessionTimedOut event);
    QCoro::Task<> onExamSessionExtensionRequested(ExamSessionExtensionRequested event);
    QCoro::Task<> onExamSessionSubmitted(ExamSessionSubmitted event);

    void emitSaveFailure(qint64 itemId, const QString &message);
    void emitSubmitFailure(const QString &message);
    void emitExtensionFailure(const QString &message);
    const ExamSessionLoaded *loaded() const;

    std::shared_ptr<ExamSessionRepository> repository_;
    std::map<qint64, quint64> saveCounters_;
    // The cause last logged for a question whose saves fail: a save tried again and failing
    // for the same cause is not logged again.
    std::map<qint64, QString> loggedSaveFailures_;
};

}  // namespace veltra
