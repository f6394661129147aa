#include "features/exam_session/view/exam_session_screen.h"

#include "core/di/injection_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/message_view.h"
#include "core/widgets/modal_dialog.h"
#include "features/exam_session/view/answer_field.h"
#include "features/exam_session/view/autosave.h"
#include "features/exam_session/view/countdown.h"
#include "features/exam_session/view/lockdown.h"
#include "features/exam_session/view/question_editor.h"
#include "features/exam_session/view/question_list.h"
#include "features/exam_session/view/session_body.h"
#include "features/exam_session/view/session_header.h"
#include "features/exam_session/view/submission_result_dialog.h"
#include "features/exam_session/view/submit_confirmation_dialog.h"
#include "features/exam_session/view/time_expired_dialog.h"
#include "features/exam_session/view/time_extension_password_dialog.h"
#include "platform/clock.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "platform/process_end.h"

#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace veltra {

namespace {

using platform::NoticeKind;
using platform::Notices;

// Gives the status part of the key that handleExtensionState compares; failed leaves the switch so
// that the function returns on every path.
QString statusName(ExamExtensionStatus status) {
    switch (status) {
    case ExamExtensionStatus::idle: return QStringLiteral("idle");
    case ExamExtensionStatus::extending: return QStringLiteral("extending");
    case ExamExtensionStatus::extended: return QStringLiteral("extended");
    case ExamExtensionStatus::failed: break;
    }
    return QStringLiteral("failed");
}

}  // namespace

// The parts are built and connected first and the bloc is fetched last. The lambdas made before
// that read examSessionBloc_ only when they run, so none of them may be called during the set-up
// above the fetch.
ExamSessionScreen::ExamSessionScreen(ExamSessionRequest request, QWidget *parent)
    : QWidget(parent), request_(std::move(request)),
      // The attempt's time: the wall clock read now, then moved on by the monotonic clock.
      clock_(std::make_shared<platform::CountedClock>(sl.get<platform::Clock>())) {
    autosave_ = new SessionAutosave(
        *clock_,
        [this](qint64 itemId, const QString &text, DateTime editedAt) {
            examSessionBloc_->add(ExamAnswerChanged{request_, itemId, text, editedAt});
        },
        this);
    countdown_ = new SessionCountdown(*clock_, this);
    lockdown_ = std::make_unique<SessionLockdown>(*this, static_cast<LockdownHost &>(*this));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new ExamSessionHeader(
        ExamSessionHeader::classLine(request_.classTitle, request_.classSubtitle, request_.studentName),
        [this] { lockdown_->handleBlockedExit(); }, [this] { lockdown_->handleExitApp(); }, this);
    column->addWidget(header_);
    stack_ = new QStackedWidget(this);
    loadingView_ = new ExamSessionLoadingView(stack_);
    failureView_ = new MessageView(QStringLiteral("error_outline"), AppTheme::light().colors().error,
                                   QStringLiteral("Session unavailable"), QString(), stack_);
    auto *retry = new AppButton(ButtonKind::filled, QStringLiteral("refresh"), QStringLiteral("Retry"));
    connect(retry, &QPushButton::clicked, this, [this] { examSessionBloc_->add(ExamSessionRequested{request_}); });
    failureView_->setButton(retry);
    body_ = new ExamSessionBody(stack_);
    // The first widget added to a stacked widget becomes its current one, so the loading view
    // shows until render picks another.
    for (QWidget *view : {loadingView_, static_cast<QWidget *>(failureView_), static_cast<QWidget *>(body_)})
        stack_->addWidget(view);
    column->addWidget(stack_, 1);

    // The back action of the keyboard goes through the back guard like the back button.
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back)}) {
        auto *back = new QShortcut(keys, this);
        // Reacts only while the focus is in this screen, so a dialog in its own window keeps its
        // back keys.
        back->setContext(Qt::WidgetWithChildrenShortcut);
        connect(back, &QShortcut::activated, this, [this] { lockdown_->handleBlockedExit(); });
    }

    QuestionList *list = body_->list();
    QuestionEditor *editor = body_->editor();
    connect(list, &QuestionList::selected, this, [this](int index) {
        if (const auto *state = loaded()) selectQuestion(index, static_cast<int>(state->session.items.size()));
    });
    // Steps from the clamped index and lets selectQuestion clamp the result: with 5 questions, a
    // step forward from index 4 asks for 5 and stays at 4.
    const auto step = [this](int by) {
        const auto *state = loaded();
        if (!state) return;
        const int count = static_cast<int>(state->session.items.size());
        selectQuestion(currentIndex(count) + by, count);
    };
    connect(editor, &QuestionEditor::previousRequested, this, [step] { step(-1); });
    connect(editor, &QuestionEditor::nextRequested, this, [step] { step(1); });
    connect(editor, &QuestionEditor::submitRequested, this, [this] {
        const auto *state = loaded();
        // Checked again at the click, since the state may have changed after the button was drawn.
        if (state && flags(*state).submitAvailable) handleSubmit(state->session);
    });
    connect(autosave_, &SessionAutosave::edited, this, &ExamSessionScreen::onEdited);

    // The tick updates just the header's time, without a full render each second.
    connect(countdown_, &SessionCountdown::remainingChanged, this,
            [this] { header_->setRemaining(countdown_->remaining(), countdown_->timeExpired()); });
    connect(countdown_, &SessionCountdown::fifteenMinutesLeft, this, &ExamSessionScreen::showTimeWarning);
    // The countdown raises this before timedOut, so the waiting answers reach the bloc ahead of
    // the ExamSessionTimedOut event.
    connect(countdown_, &SessionCountdown::flushRequested, autosave_, &SessionAutosave::flushPendingAutosaves);
    connect(countdown_, &SessionCountdown::minutesUsedChanged, this, [this](int minutes, DateTime at) {
        examSessionBloc_->add(ExamMinutesUsedChanged{request_, minutes, at});
    });
    connect(countdown_, &SessionCountdown::timedOut, this, [this](int minutes, DateTime at) {
        examSessionBloc_->add(ExamSessionTimedOut{request_, minutes, at});
    });
    // Drawn first, so the answer field is already locked behind the dialog.
    connect(countdown_, &SessionCountdown::expired, this, [this](const ExamSessionModel &session) {
        if (!mounted()) return;
        render();
        showTimeExpiredDialog(session);
    });

    // Opening.
    Q_ASSERT(!examSessionBloc_);
    examSessionBloc_ = sl.get<ExamSessionBloc>();
    // Connected before the first event is added, so no state that follows from it is missed.
    connect(examSessionBloc_.get(), &platform::BlocBase::stateChanged, this, &ExamSessionScreen::onStateChanged);
    examSessionBloc_->add(ExamSessionRequested{request_});
    lockdown_->installWindowRestrictions();
    // Answers still waiting for their debounce are written before the process ends.
    platform::ProcessEnd::instance().addHook(this, [this] { flushPendingAutosaves(); });
    render();
}

ExamSessionScreen::~ExamSessionScreen() {
    // The teardown order matters: the countdown stops first so no tick adds an event, then the
    // autosave goes while the bloc its callback uses still exists, and the bloc is closed after
    // both. The null pointer is what flushPendingAutosaves tests.
    closing_ = true;
    countdown_->cancel();
    // Pending autosaves are dropped with their timers; the buffers go with them.
    delete autosave_;
    autosave_ = nullptr;
    examSessionBloc_->close();
    lockdown_->removeWindowRestrictions();
}

// Null unless a session is loaded. The pointer leads into the bloc's own state, so code that goes
// on to add events, such as requestSubmission, copies what it needs first.
const ExamSessionLoaded *ExamSessionScreen::loaded() const {
    return std::get_if<ExamSessionLoaded>(&examSessionBloc_->state());
}

bool ExamSessionScreen::timeExpired() const { return countdown_->timeExpired(); }

// Leaving is open once the time is up, the submission is finished or the session failed to open.
// render puts the window restrictions back whenever this is false.
bool ExamSessionScreen::leavingAllowed() const {
    return timeExpired() || submissionLocked_ || std::holds_alternative<ExamSessionFailure>(examSessionBloc_->state());
}

bool ExamSessionScreen::countsWindowSwitches() const {
    // Only while the attempt is open on the screen: a switch while it loads or could not be
    // opened protects nothing, and counted it would open the attempt in Submit Only.
    return mounted() && loaded() && !timeExpired() && !submissionLocked_ && !submitting_;
}

void ExamSessionScreen::flushPendingAutosaves() {
    if (autosave_) autosave_->flushPendingAutosaves();
}

// Submits without the confirmation dialog that handleSubmit shows. Returns false when no session
// is loaded or a submission is already busy.
bool ExamSessionScreen::requestSubmission() {
    const ExamSessionLoaded *state = loaded();
    if (!state || state->isSubmissionBusy()) return false;
    const ExamSessionModel session = state->session;
    submitSession(session);
    return true;
}

// Worked out afresh from the bloc, the countdown and the lockdown on each call, so there is no
// stored copy to keep in step. An attempt saved locally counts as submitted. Expired time locks
// the answers but leaves submitting available.
ExamSessionScreen::Flags ExamSessionScreen::flags(const ExamSessionLoaded &state) const {
    Flags f;
    f.submitOnly = lockdown_->submitOnly();
    f.isSubmitting = state.submitStatus == ExamSubmitStatus::submitting;
    f.isSubmitted =
        state.submitStatus == ExamSubmitStatus::submitted || state.submitStatus == ExamSubmitStatus::savedLocally;
    f.answerLocked = timeExpired() || f.submitOnly || f.isSubmitting || f.isSubmitted;
    f.submitAvailable = !state.isSubmissionBusy();
    return f;
}

void ExamSessionScreen::onStateChanged() {
    if (!mounted()) return;
    if (const auto *state = loaded()) {
        // A copy, because the handlers below add events and redraw, and the bloc's state may be
        // replaced while they still read it.
        const ExamSessionLoaded current = *state;
        autosave_->followSaveStates(current);
        handleExtensionState(current);
        handleSubmissionState(current);
    }
    render();
}

// Redraws everything from the current state and may be called at any time; the handlers change
// their flags first and then call it. A loaded session without questions stays on the loading
// view, which keeps renderLoaded from indexing an empty list.
void ExamSessionScreen::render() {
    if (!mounted()) return;
    const ExamSessionState &state = examSessionBloc_->state();
    const auto *current = std::get_if<ExamSessionLoaded>(&state);
    ExamSessionHeader::Values header;
    if (current) {
        header.examTitle = current->session.exam.title();
        header.answered = answeredCount(current->session);
        header.itemCount = static_cast<int>(current->session.items.size());
        header.modeLabel = current->session.modeLabel();
    }
    header.remaining = countdown_->remaining();
    header.timeExpired = timeExpired();
    header.submitOnly = lockdown_->submitOnly();
    header_->setValues(header);
    // The exit button takes the restrictions off where leaving is allowed; when answer entry
    // opens again (an extension, a retried opening) they are back.
    if (!leavingAllowed()) lockdown_->installWindowRestrictions();

    if (const auto *failure = std::get_if<ExamSessionFailure>(&state)) {
        failureView_->setText(failure->message);
        stack_->setCurrentWidget(failureView_);
    } else if (current && !current->session.items.empty()) {
        renderLoaded(*current);
        // Read before the switch, as afterwards the body is current in any case. The focus thus
        // moves only when the body comes into view, not on the renders that follow each keystroke.
        const bool opening = stack_->currentWidget() != body_;
        stack_->setCurrentWidget(body_);
        if (opening) focusAnswerOnOpening();
    } else {
        stack_->setCurrentWidget(loadingView_);
    }
}

// The student starts where the work is: in the answer field, ready to type, rather than on the
// back button the page's first control would be. Unless a dialog or another window has the
// focus, or the field is locked.
void ExamSessionScreen::focusAnswerOnOpening() {
    QWidget *focus = QApplication::focusWidget();
    if (focus && !isAncestorOf(focus)) return;
    AnswerField *answer = body_->editor()->answerField();
    if (answer->isEnabled()) answer->setFocus(Qt::OtherFocusReason);
}

// Needs at least one question, which render has checked.
void ExamSessionScreen::renderLoaded(const ExamSessionLoaded &state) {
    const ExamSessionModel &session = state.session;
    // First, because the answered marks, the status line and the editor below all read the
    // buffers.
    autosave_->syncAnswerControllers(session);
    if (state.submitStatus != ExamSubmitStatus::submitted && state.submitStatus != ExamSubmitStatus::savedLocally)
        scheduleConfigureTimer();

    const Flags f = flags(state);
    const auto &items = session.items;
    const int count = static_cast<int>(items.size());
    const int index = currentIndex(count);

    QuestionList *list = body_->list();
    list->setItems(items);
    list->setValues(
        index, [&](int i) { return autosave_->isAnswered(items[i]); },
        [&](int i) { return state.isSaving(items[i].id); }, f.submitOnly);

    const ExamSessionItemModel &item = items[index];
    const auto savedAt = state.savedAtFor(item.id);
    QuestionEditor::Values editor;
    editor.item = item;
    editor.number = index + 1;
    editor.count = count;
    editor.buffer = autosave_->answerControllerFor(item.id);
    // The values are given by position, in the order AutosaveStatus::Values declares them. Several
    // neighbours are bools, so a changed order there would still compile and mix them up.
    editor.status = AutosaveStatus::fromValues({f.isSubmitting, f.submitOnly, f.answerLocked, state.saveErrorFor(item.id),
                                                state.isSaving(item.id), autosave_->hasPendingSave(item.id, savedAt),
                                                savedAt, autosave_->isAnswered(item)});
    editor.answerLocked = f.answerLocked;
    editor.isSubmitted = f.isSubmitted;
    editor.submitOnly = f.submitOnly;
    editor.isSubmitting = f.isSubmitting;
    // With 3 questions, index 0 offers next, index 1 previous and next, and index 2 previous and
    // submit. Submit Only mode takes both moves away and offers submit on whichever question is
    // shown.
    editor.hasPrevious = !f.submitOnly && index > 0;
    editor.hasNext = !f.submitOnly && index < count - 1;
    // In Submit Only mode the student cannot move to the last question.
    editor.hasSubmit = f.submitAvailable && (index == count - 1 || f.submitOnly);
    body_->editor()->setValues(editor);
}

void ExamSessionScreen::scheduleConfigureTimer() {
    // Several renders in one turn of the event loop share one call. Repeating it later costs
    // little, since configureTimer returns at once for an unchanged key.
    if (configurePending_) return;
    configurePending_ = true;
    // After the frame, as the countdown is set up from what was drawn.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the checks, so an early return does not block later scheduling. The state
        // is read anew because a submission may have finished since the render.
        configurePending_ = false;
        const auto *state = loaded();
        if (!mounted() || !state || state->submitStatus == ExamSubmitStatus::submitted ||
            state->submitStatus == ExamSubmitStatus::savedLocally)
            return;
        countdown_->configureTimer(state->session);
    });
}

// Typing changes the status line, the answered count and the marks in the list, so an edit redraws
// them all.
void ExamSessionScreen::onEdited(qint64) { render(); }

void ExamSessionScreen::handleSubmissionState(const ExamSessionLoaded &state) {
    switch (state.submitStatus) {
    case ExamSubmitStatus::idle: return;
    case ExamSubmitStatus::submitting:
        if (!submitting_) submitting_ = true;
        return;
    case ExamSubmitStatus::failed:
        // Lets the student submit again, as handleSubmit and submitSession refuse while the flag
        // is set.
        submitting_ = false;
        // The answers the submission carried were not written: they go the autosave way now.
        autosave_->submissionFailed();
        Notices::show(this, state.submitMessage.value_or(QStringLiteral("Unable to submit this exam.")),
                      Notices::kDefaultDuration, NoticeKind::error);
        return;
    case ExamSubmitStatus::submitted:
    case ExamSubmitStatus::savedLocally:
        // The finished status remains in later states; this keeps the result dialog from being
        // opened again for them.
        if (submissionLocked_) return;
        countdown_->cancel();
        // Cancelling puts the waiting answers aside for a possible failure, so submissionFinished
        // has to come after it to forget them.
        autosave_->cancelPendingAutosaves();
        autosave_->submissionFinished();
        submitting_ = false;
        // Set before render, which would otherwise install the window restrictions again.
        submissionLocked_ = true;
        render();
        showSubmissionResultDialog(state);
        return;
    }
}

// Takes the state by value, as the coroutine goes on after its caller has returned and a reference
// could dangle.
QCoro::Task<> ExamSessionScreen::showSubmissionResultDialog(ExamSessionLoaded state) {
    if (!mounted() || resultDialogOpen_) co_return;
    resultDialogOpen_ = true;
    QPointer<ExamSessionScreen> self(this);
    // However it closed (Escape and the title bar's close button too): "Back to Exam List" is
    // its one way out, as the locked screen has nothing left to offer.
    auto asking = ModalDialog::ask(new SubmissionResultDialog(state.submitStatus, state.submitMessage, window()));
    co_await std::move(asking);
    // The screen may have been destroyed while the dialog was open; no member may be touched
    // before this check.
    if (!self) co_return;
    resultDialogOpen_ = false;
    if (mounted()) leaveThroughBackGuard();
}

void ExamSessionScreen::handleExtensionState(const ExamSessionLoaded &state) {
    switch (state.extensionStatus) {
    case ExamExtensionStatus::idle: return;
    // Forgetting the key lets a second attempt report the same failure again. Without it, two
    // refusals with equal messages would give equal keys and the second would pass in silence.
    case ExamExtensionStatus::extending: lastExtensionStateKey_.reset(); return;
    case ExamExtensionStatus::extended:
    case ExamExtensionStatus::failed: break;
    }
    const QString key = statusName(state.extensionStatus) + u'|' + state.extensionMessage.value_or(QStringLiteral("null")) +
                        u'|' + state.session.attempt.extensionStartedAt.value_or(QStringLiteral("null"));
    // The status stays in the states that follow, for instance those reporting a save, so an
    // outcome already handled is skipped here.
    if (key == lastExtensionStateKey_) return;
    lastExtensionStateKey_ = key;
    if (state.extensionStatus == ExamExtensionStatus::extended) {
        countdown_->cancel();
        if (!mounted()) return;
        // Before render, which then finds the time no longer expired: it unlocks the answers,
        // restores the restrictions and schedules configureTimer, which takes up the new deadline.
        countdown_->resetAfterExtension(static_cast<int>(state.session.attempt.minutesUsed));
        render();
        Notices::show(this, state.extensionMessage.value_or(QStringLiteral("Exam time was extended.")));
        return;
    }
    if (!mounted()) return;
    Notices::show(this, state.extensionMessage.value_or(QStringLiteral("Unable to extend this exam.")),
                  Notices::kDefaultDuration, NoticeKind::error);
    if (timeExpired()) {
        // Offers the choice again once this handler and the render after it are done. The timer
        // belongs to the screen and is dropped if the screen goes first.
        QTimer::singleShot(0, this, [this, session = state.session] { showTimeExpiredDialog(session); });
    }
}

QCoro::Task<> ExamSessionScreen::showTimeExtensionDialog(ExamSessionModel session) {
    if (!mounted() || lockdown_->submitOnly() || !session.canUseTimeExtension()) co_return;
    // Keeps the time-expired dialog from opening on top if the time runs out while the password is
    // typed.
    blockingDialogOpen_ = true;
    QPointer<ExamSessionScreen> self(this);
    auto asking = ModalDialog::askFor(
        new TimeExtensionPasswordDialog(session.exam.timeLimitExtension.value_or(0), window()),
        &TimeExtensionPasswordDialog::password);
    const std::optional<QString> password = co_await std::move(asking);
    if (!self) co_return;
    blockingDialogOpen_ = false;
    if (password && mounted()) requestTimeExtension(session, *password);
}

void ExamSessionScreen::requestTimeExtension(const ExamSessionModel &session, const QString &password) {
    // Checked again, as Submit Only mode may have begun while the dialog was open.
    if (lockdown_->submitOnly() || !session.canUseTimeExtension()) return;
    const DateTime now = clock_->now();
    const int minutes = countdown_->currentMinutesUsed(session);
    // Reported even when unchanged, ahead of the extension event. After expiry the figure is the
    // last one reported, so waiting at the dialog does not raise it.
    countdown_->persistMinutesUsed(minutes, SessionCountdown::always);
    examSessionBloc_->add(ExamSessionExtensionRequested{request_, password, minutes, now});
}

QCoro::Task<> ExamSessionScreen::handleSubmit(ExamSessionModel session) {
    if (submitting_ || submissionLocked_) co_return;
    const int answered = answeredCount(session);
    QPointer<ExamSessionScreen> self(this);
    auto asking =
        ModalDialog::ask(new SubmitConfirmationDialog(answered, static_cast<int>(session.items.size()), window()));
    const int result = co_await std::move(asking);
    // The pointer is tested first, before mounted() is called on the screen. A submission begun by
    // other means meanwhile is caught by submitSession.
    if (!self || !mounted() || result != QDialog::Accepted) co_return;
    submitSession(session);
}

// Counts by what the buffers hold, so text not yet saved counts as well.
int ExamSessionScreen::answeredCount(const ExamSessionModel &session) const {
    return static_cast<int>(std::count_if(session.items.begin(), session.items.end(),
                                          [this](const ExamSessionItemModel &item) { return autosave_->isAnswered(item); }));
}

void ExamSessionScreen::submitSession(const ExamSessionModel &session) {
    if (submitting_ || submissionLocked_) return;
    // The event below takes every answer straight from the buffers, so autosaves still waiting are
    // not needed unless the submission fails.
    autosave_->cancelPendingAutosaves();
    const DateTime submittedAt = clock_->now();
    const int minutes = countdown_->currentMinutesUsed(session);
    countdown_->persistMinutesUsed(minutes, SessionCountdown::always);
    if (mounted()) {
        // Refuses a second submission from here on, without waiting for the bloc to report
        // submitting; handleSubmissionState clears it with the outcome.
        submitting_ = true;
        render();
    }
    examSessionBloc_->add(ExamSessionSubmitted{request_, autosave_->answersByItemId(session), minutes, submittedAt});
}

// Brings the stored index into range without changing it: 7 of 5 questions gives 4, and an empty
// list gives 0.
int ExamSessionScreen::currentIndex(int count) const { return std::clamp(selectedIndex_, 0, std::max(0, count - 1)); }

void ExamSessionScreen::selectQuestion(int index, int count) {
    selectedIndex_ = std::clamp(index, 0, std::max(0, count - 1));
    render();
}

QCoro::Task<> ExamSessionScreen::showTimeExpiredDialog(ExamSessionModel session) {
    // With another blocking dialog open this one is skipped, not queued;
    // showMissedTimeExpiredDialog can bring it up later.
    if (!mounted() || blockingDialogOpen_) co_return;
    blockingDialogOpen_ = true;
    const auto offer = session.canUseTimeExtension() && !lockdown_->submitOnly() ? TimeExpiredDialog::extensionOffered
                                                                                 : TimeExpiredDialog::reviewOnly;
    QPointer<ExamSessionScreen> self(this);
    auto asking = ModalDialog::ask(new TimeExpiredDialog(offer, session.exam.timeLimitExtension.value_or(0),
                                                         session.attempt.extensionMinutes, window()));
    const int result = co_await std::move(asking);
    if (!self) co_return;
    blockingDialogOpen_ = false;
    // The password dialog opens in a later turn of the event loop, after this coroutine has ended.
    if (result == TimeExpiredDialog::extendTime)
        QTimer::singleShot(0, this, [this, session] { showTimeExtensionDialog(session); });
}

void ExamSessionScreen::showMissedTimeExpiredDialog() {
    const auto *state = loaded();
    if (mounted() && timeExpired() && state && !state->isSubmissionBusy()) showTimeExpiredDialog(state->session);
}

// The countdown raises its signal once per set-up, so a granted extension can bring the warning
// again.
void ExamSessionScreen::showTimeWarning() {
    if (mounted()) Notices::show(this, QStringLiteral("15 minutes remaining."), std::chrono::seconds(4));
}

void ExamSessionScreen::leaveThroughBackGuard() {
    if (!leavingAllowed()) {
        lockdown_->handleBlockedExit();
        return;
    }
    auto *navigator = platform::Navigator::of(this);
    // Pops only while this screen is on top, so a page above it is not closed in its place.
    if (navigator && navigator->top() == this) navigator->pop();
}

}  // namespace veltra
