#pragma once

#include "features/exam_session/model/exam_session_request.h"
#include "features/exam_session/view/lockdown.h"
#include "features/exam_session/viewmodel/exam_session_bloc.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedWidget;

namespace veltra {

namespace platform {
class CountedClock;
}

class ExamSessionBody;
class ExamSessionHeader;
class MessageView;
class SessionAutosave;
class SessionCountdown;

// The screen on which a student answers the questions of one attempt. Pushed by the exam list
// with the request of a granted access; popped only through its back guard, which lets the
// student leave once the time has run out or the submission has finished, or when the session
// could not be opened.
//
// Its state, and where each part lives:
//
// | Field                        | Initial | Lives in                                   |
// |------------------------------|---------|--------------------------------------------|
// | _examSessionBloc             | unset   | examSessionBloc_ (assigned once)           |
// | _answerControllers           | empty   | SessionAutosave (one AnswerBuffer a item)  |
// | _autosaveTimers              | empty   | SessionAutosave                            |
// | _lastEditedAt                | empty   | SessionAutosave                            |
// | _sessionTimer                | none    | SessionCountdown                           |
// | _deadline                    | none    | SessionCountdown                           |
// | _remaining                   | none    | SessionCountdown (none: untimed)           |
// | _timerKey                    | none    | SessionCountdown                           |
// | _timeExpired                 | false   | SessionCountdown                           |
// | _fifteenMinuteWarningShown   | false   | SessionCountdown                           |
// | _blockingDialogOpen          | false   | blockingDialogOpen_                        |
// | _submissionLocked            | false   | submissionLocked_                          |
// | _submitting                  | false   | submitting_                                |
// | _resultDialogOpen            | false   | resultDialogOpen_                          |
// | _lastExtensionStateKey       | none    | lastExtensionStateKey_                     |
// | _windowSwitchCount           | 0       | SessionLockdown (never above 2)            |
// | _lastPersistedMinutesUsed    | none    | SessionCountdown                           |
// | _selectedIndex               | 0       | selectedIndex_                             |
//
// Derived at every rebuild from the current loaded state: submitOnly (window-switch count 2 or
// more), isSubmitting (status submitting), isSubmitted (submitted or saved locally),
// answerLocked (time expired, submitOnly, isSubmitting or isSubmitted), the submit action
// (status none of submitting, submitted, saved locally) and the current index (_selectedIndex
// clamped into the items).
//
// A rebuild updates the widgets in place; the answer field is never recreated or refilled, and a
// countdown tick repaints the countdown box only.
class ExamSessionScreen : public QWidget, private LockdownHost {
    Q_OBJECT
public:
    explicit ExamSessionScreen(ExamSessionRequest request, QWidget *parent = nullptr);
    ~ExamSessionScreen() override;

    const ExamSessionRequest &request() const { return request_; }

private:
    struct Flags {
        bool submitOnly = false;
        bool isSubmitting = false;
        bool isSubmitted = false;
        bool answerLocked = false;
        bool submitAvailable = false;
    };

    const ExamSessionLoaded *loaded() const;
    Flags flags(const ExamSessionLoaded &state) const;
    bool mounted() const { return !closing_; }
    bool timeExpired() const;

    // What the lock-down asks.
    bool isShown() const override { return mounted(); }
    // The back guard: the time has run out, the submission has finished, or the session could
    // not be opened (nothing is running that the restrictions would protect).
    bool leavingAllowed() const override;
    void leave() override { leaveThroughBackGuard(); }
    bool countsWindowSwitches() const override;
    void windowSwitchCountChanged() override { render(); }
    void flushPendingAutosaves() override;
    bool blockingDialogOpen() const override { return blockingDialogOpen_; }
    void setBlockingDialogOpen(bool open) override { blockingDialogOpen_ = open; }
    void showMissedTimeExpiredDialog() override;
    bool requestSubmission() override;

    void onStateChanged();
    void render();
    void focusAnswerOnOpening();
    void renderLoaded(const ExamSessionLoaded &state);
    void scheduleConfigureTimer();
    void onEdited(qint64 itemId);

    void handleSubmissionState(const ExamSessionLoaded &state);
    QCoro::Task<> showSubmissionResultDialog(ExamSessionLoaded state);
    void handleExtensionState(const ExamSessionLoaded &state);
    QCoro::Task<> showTimeExtensionDialog(ExamSessionModel session);
    void requestTimeExtension(const ExamSessionModel &session, const QString &password);
    QCoro::Task<> handleSubmit(ExamSessionModel session);
    int answeredCount(const ExamSessionModel &session) const;
    void submitSession(const ExamSessionModel &session);
    void selectQuestion(int index, int count);
    // _selectedIndex clamped into the items.
    int currentIndex(int count) const;
    QCoro::Task<> showTimeExpiredDialog(ExamSessionModel session);
    void showTimeWarning();
    // Leaves to the exam list where leavingAllowed(), else a blocked exit.
    void leaveThroughBackGuard();

    ExamSessionRequest request_;
    std::shared_ptr<ExamSessionBloc> examSessionBloc_;
    std::shared_ptr<platform::CountedClock> clock_;
    SessionAutosave *autosave_;
    SessionCountdown *countdown_;
    std::unique_ptr<SessionLockdown> lockdown_;
    bool blockingDialogOpen_ = false;
    bool submissionLocked_ = false;
    bool submitting_ = false;
    bool resultDialogOpen_ = false;
    std::optional<QString> lastExtensionStateKey_;
    int selectedIndex_ = 0;

    bool closing_ = false;
    bool configurePending_ = false;

    ExamSessionHeader *header_;
    QStackedWidget *stack_;
    QWidget *loadingView_;
    MessageView *failureView_;
    ExamSessionBody *body_;
};

}  // namespace veltra
