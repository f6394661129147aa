#pragma once

#include "core/database/date_time.h"
#include "features/exam_session/model/exam_session_model.h"
#include "features/exam_session/model/exam_session_repository.h"
#include "platform/clock.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace veltra {

class AnswerBuffer;
struct ExamSessionLoaded;

// The answers on the screen and their way to the local database: one buffer per question, and
// per question one debounce that sends the buffer's text 650 ms after its last change, or 2 s
// after the first change it waits for when the typing never pauses that long (so a crash takes
// at most about 2 s of steady typing).
// Owns _answerControllers, _autosaveTimers and _lastEditedAt of the screen's state.
// A save that could not be written (a full disk) is sent again every few seconds until it is
// written or the buffer changes, so an answer the student left is not lost with the process.
class SessionAutosave : public QObject {
    Q_OBJECT
public:
    // Sends one answer to the state machine: item id, text, time of the edit.
    using Send = std::function<void(qint64 itemId, const QString &text, DateTime editedAt)>;

    static constexpr std::chrono::milliseconds debounce{650};
    static constexpr std::chrono::milliseconds longestWait{2000};
    static constexpr std::chrono::seconds retryAfter{3};

    SessionAutosave(platform::Clock &clock, Send send, QObject *parent = nullptr);
    // Pending autosaves are dropped unsent: the screen is going away.
    ~SessionAutosave() override;

    // None until syncAnswerControllers has seen the item.
    AnswerBuffer *answerControllerFor(qint64 itemId) const;
    // One buffer for each item of the session: new ones hold the stored answer; those of items
    // that left the session go.
    void syncAnswerControllers(const ExamSessionModel &session);

    void scheduleAutosave(qint64 itemId, const QString &text);
    // Sends every pending autosave now, with the buffer's text and the time of its last edit.
    void flushPendingAutosaves();
    // Drops every pending autosave because a submission carries the answers itself. They are
    // kept aside until the submission's outcome is known (see submissionFailed()).
    void cancelPendingAutosaves();
    // The submission that carried them failed and wrote nothing: send them after all.
    void submissionFailed();
    // The submission succeeded; nothing kept aside is needed any more.
    void submissionFinished();

    // Follows what the state machine reports about each save: starts or stops the retries, and
    // sends an answer again when the file holds an older answer stamped later than its edit.
    void followSaveStates(const ExamSessionLoaded &state);

    bool hasPendingSave(qint64 itemId, std::optional<DateTime> savedAt) const;
    bool isAnswered(const ExamSessionItemModel &item) const;
    ExamAnswers answersByItemId(const ExamSessionModel &session) const;

signals:
    // A buffer changed (after its autosave was scheduled): the screen rebuilds.
    void edited(qint64 itemId);

private:
    AnswerBuffer *createAnswerController(const ExamSessionItemModel &item);
    void fire(qint64 itemId, const QString &text, DateTime editedAt);
    bool hasTimer(qint64 itemId) const;
    // Sends the buffer's text again with the time of its last edit.
    void resend(qint64 itemId);

    platform::Clock &clock_;
    Send send_;
    std::map<qint64, AnswerBuffer *> answerControllers_;
    struct PendingAutosave {
        qint64 itemId;
        std::unique_ptr<platform::ClockTimer> timer;
        // The first change this save waits for.
        platform::SteadyTime since;
    };
    // In the order the items were first scheduled, as a flush sends them.
    std::vector<PendingAutosave> autosaveTimers_;
    std::map<qint64, DateTime> lastEditedAt_;
    std::map<qint64, std::unique_ptr<platform::ClockTimer>> retryTimers_;
    // Cancelled for a submission whose outcome is not known yet.
    std::vector<qint64> handedToSubmission_;
};

}  // namespace veltra
