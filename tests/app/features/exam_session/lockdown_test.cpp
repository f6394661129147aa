// The exam lock-down of the session screen with the fake window manager: what a window switch,
// a close request, the exit button and the clipboard shortcuts do in each phase.
#include "exam_session_fixture.h"
#include "core/di/injection_container.h"
#include "core/widgets/modal_dialog.h"
#include "features/exam_session/view/answer_field.h"
#include "features/exam_session/view/blocked_shortcuts.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "features/exam_session/viewmodel/exam_session_bloc.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "support/fake_clock.h"
#include "support/screen_test.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

#include <QCoroTimer>

namespace veltra {
namespace {

using namespace veltra::test;
using namespace std::chrono_literals;

// Held until released: an awaited step the test decides the end of.
class Gate {
public:
    // The timer is the whole state of the gate: running means held, stopped means open. A new gate
    // starts open, so a repository whose gates were not touched answers without waiting.
    Gate() {
        // A repeating timer would stay active after it fired, and held() would never turn false
        // again.
        timer_.setSingleShot(true);
        // An hour is far longer than a test takes, so in practice it is release() that ends the
        // wait.
        timer_.setInterval(std::chrono::hours(1));
    }
    void hold() { timer_.start(); }
    // Still true just after release(): the zero timer counts as active until the event loop has
    // fired it.
    bool held() const { return timer_.isActive(); }
    void release() {
        // Restarting with 0 lets the waiting coroutine go on from the event loop, not inside this
        // call. It also leaves the timer's interval at 0, so a gate is good for one hold; each
        // open() brings a new repository with new gates. Releasing an open gate does nothing.
        if (held()) timer_.start(0);
    }
    // Whether to wait is decided on entry. A gate has to be held before the step that passes it
    // begins; holding it later does not stop a step already through.
    QCoro::Task<> pass() {
        if (held()) co_await timer_;
    }

private:
    QTimer timer_;
};

// Three questions in memory; opening and submitting can be held or made to fail.
class ControlledRepository : public ExamSessionRepository {
public:
    // The base gets null for both of its arguments. The overrides below answer from the fields of
    // this class and do not call the base.
    explicit ControlledRepository(ExamSessionModel session)
        : ExamSessionRepository(nullptr, nullptr), model(std::move(session)) {}

    QCoro::Task<ExamSessionModel> openSession(ExamSessionRequest) override {
        auto passing = opening.pass();
        co_await std::move(passing);
        // Read after the gate, so a test can still change the outcome while the opening is held.
        // The flag is not used up: opening goes on failing until the test clears it.
        if (openFails) throw ExamSessionException(QStringLiteral("This exam has no synced items."));
        co_return ExamSessionModel(model);
    }
    QCoro::Task<DateTime> saveAnswer(ExamSessionRequest, qint64 itemId, QString text, DateTime at) override {
        // Entries are appended in the order of the calls and never merged, so two saves of one
        // question would show up as two entries. That lets a test check how often an answer was
        // written, not only its last text.
        saved.emplace_back(itemId, text);
        co_return at;
    }
    QCoro::Task<> updateMinutesUsed(ExamSessionRequest, int, DateTime) override { co_return; }
    QCoro::Task<> closeAttemptForTimeout(ExamSessionRequest, int, DateTime) override { co_return; }
    // Ten more minutes from the moment asked for, once the gate lets it through.
    QCoro::Task<ExamSessionModel> extendSession(ExamSessionRequest, QString, int, DateTime at) override {
        // The password and the number of minutes passed in are ignored, so an extension is granted
        // whatever the student types.
        auto passing = extending.pass();
        co_await std::move(passing);
        // Changed in the stored model, not only in the returned copy: opening the session again
        // from this repository gives the extended attempt too.
        model.attempt.extensionMinutes = 10;
        model.attempt.extensionStartedAt = toQDateTime(at).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        co_return ExamSessionModel(model);
    }
    QCoro::Task<ExamSubmissionResult> submitSession(ExamSessionRequest, ExamAnswers answers, int, DateTime) override {
        // Recorded before the gate and before the failure, so held and failed submissions count as
        // well. With failSubmissions at 1, a failed try and its retry leave two entries here.
        submissions.push_back(answers);
        auto passing = submitting.pass();
        co_await std::move(passing);
        // Counts down once per failing call: at 1 the first submission throws and the second
        // succeeds, without the test having to step in between.
        if (failSubmissions > 0) {
            --failSubmissions;
            throw ExamSessionException(QStringLiteral("Unable to finalize this exam locally. Please try again."));
        }
        co_return ExamSubmissionResult{ExamSubmissionOutcome::submitted,
                                       QStringLiteral("Your answers were submitted successfully.")};
    }

    // One gate for each step that can be held. They belong to the repository, so a test holds them
    // in the prepare function of open(), before the screen makes its first call.
    Gate opening, submitting, extending;
    bool openFails = false;
    int failSubmissions = 0;
    ExamAnswers saved;
    // One element per call, each with the full set of answers handed in at that moment.
    std::vector<ExamAnswers> submissions;
    ExamSessionModel model;  // what opening returns
};

// Each test calls open() for a new screen with its own repository, acts through press(),
// pressInDialog() and blur(), which settle before they return, and then looks at dialogs, notices,
// the window manager and the recorded submissions. Tests call open() repeatedly, so whatever a new
// screen must not inherit has to be reset there.
class LockdownTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        loadEnv(QStringLiteral("APP_NAME=Test\n"));
        clock = std::make_shared<FakeClock>();
        // Has to be in place before a screen is built. The fixture keeps its own pointer to the
        // same clock so that tests can move the time.
        sl.replaceSingleton<platform::Clock>(clock);
        // The home page is the bottom of the navigator: a depth of 1 means that no exam screen is
        // left.
        showHome(new QWidget);
    }
    void TearDown() override {
        // Gates are opened before the base class tears down, so that no step is left with an hour
        // still to wait. A test that never called open() has no repository.
        if (repo) releaseAll();
        ScreenTest::TearDown();
    }

    static ExamSessionModel session() { return threeQuestionSession(); }

    // A new screen over the home page; the repository is set up by prepare before it opens.
    ExamSessionScreen *open(const std::function<void(ControlledRepository &)> &prepare = {}) {
        // done() also closes the window switch warning, which ignores Escape. Dialogs go first, so
        // none is left over the next screen.
        for (ModalDialog *d : visibleDialogs()) d->done(QDialog::Rejected);
        // At most one screen lies above the home page, so one pop is enough. After a test in which
        // the student left, the depth is already 1 and the home page must stay.
        if (navigator()->depth() > 1) navigator()->pop();
        flushDeletions();
        // What the screen that went away still waits for ends now, against its closed state machine.
        if (repo) releaseAll();
        // Every screen starts at 10:00, whatever the case before did to the clock. After an
        // advance of 31 minutes it is 10:31 for this screen, and the next one begins at 10:00
        // again.
        clock->set(localAt("2026-03-02T10:00:00"));
        repo = std::make_shared<ControlledRepository>(session());
        if (prepare) prepare(*repo);
        // Registered after prepare and before the screen is built, so the screen's first opening
        // already meets the held gates and failure flags.
        sl.replaceSingleton<ExamSessionRepository>(repo);
        auto *screen = new ExamSessionScreen(startRequest());
        navigator()->push(screen);
        settle();
        return screen;
    }
    void releaseAll() {
        for (Gate *gate : {&repo->opening, &repo->submitting, &repo->extending}) gate->release();
    }
    // Everything runs that can: a held step keeps its handler waiting, so it is not waited for.
    void settle() {
        // A gate just released still counts as held here, so a settle() right after release() also
        // takes this branch; the event passes fire the zero timer and let the waiting step
        // continue.
        if (repo && (repo->opening.held() || repo->submitting.held() || repo->extending.held())) {
            // A fixed number of passes, because waiting for quiet would not end while a gate is
            // held. Several are needed since one handled event can post the next.
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            return;
        }
        ScreenTest::settle();
    }
    void blur() {
        // One call is one window switch, and the screen counts them: the first warns, the second
        // reaches the limit.
        windowManager().raiseBlur();
        settle();
    }
    ModalDialog *dialog(const QString &title) const {
        // Only visible dialogs are searched, by their exact title, so a null result means either
        // never shown or already closed.
        for (ModalDialog *d : visibleDialogs())
            if (d->title() == title) return d;
        return nullptr;
    }
    // The root matters where a name occurs twice: "Submit" is both a button of the screen and the
    // confirming button of its dialog.
    void press(const QString &name, const QWidget *root = nullptr) {
        click(find<QAbstractButton>(name, root));
        settle();
    }
    void pressInDialog(const QString &title, const QString &button) {
        ModalDialog *d = dialog(title);
        // A fatal assertion in a helper ends the helper only. The test itself goes on, with the
        // failure recorded and nothing pressed.
        ASSERT_TRUE(d) << title.toStdString();
        press(button, d);
    }
    // Looked up on each call, so no pointer is kept to the field of a screen that has since been
    // replaced. Null when the window has no answer field.
    AnswerField *field() const { return window()->findChild<AnswerField *>(); }
    void submitConfirmed() {
        // While answers can still be entered, the test submits from the last of the three
        // questions, so it goes there first.
        press(QStringLiteral("Q3"));
        press(QStringLiteral("Submit"));
        pressInDialog(QStringLiteral("Submit Exam?"), QStringLiteral("Submit"));
    }

    static constexpr auto kWarning = "Window Switching Warning";
    static constexpr auto kLimitNotice = "Window switching limit reached. Submitting exam now.";
    static constexpr auto kBlockedExit = "Leaving the exam is disabled while it is active.";

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<ControlledRepository> repo;
};

// The states a test can bring the screen to. In submitOnly the switch limit was used up before the
// session loaded; in submitting the repository still holds the submission; in locked it has gone
// through and the result dialog is open.
enum class Phase { loading, failure, active, submitOnly, submitting, timeExpired, locked };

TEST_F(LockdownTest, EachPhaseCountsSwitchesAndRefusesOrAllowsLeaving) {
    enum class OnBlur { warns, submits, ignored };
    struct Case {
        const char *name;
        Phase phase;
        OnBlur blur;
        bool leaves;  // a close request returns to the exam list, the exit button asks "Exit App?"
    } cases[] = {
        // No attempt is open on the screen yet, or none could be opened: nothing to protect.
        {"loading", Phase::loading, OnBlur::ignored, false},
        // Nothing was opened: the student is not kept on a session that cannot be opened.
        {"failure", Phase::failure, OnBlur::ignored, true},
        {"active", Phase::active, OnBlur::warns, false},
        {"submit only", Phase::submitOnly, OnBlur::submits, false},
        {"submitting", Phase::submitting, OnBlur::ignored, false},
        {"time expired", Phase::timeExpired, OnBlur::ignored, true},
        {"locked", Phase::locked, OnBlur::ignored, true},
    };
    const auto reach = [this](Phase phase) -> QPointer<ExamSessionScreen> {
        QPointer<ExamSessionScreen> screen = open([phase](ControlledRepository &r) {
            if (phase == Phase::loading) r.opening.hold();
            if (phase == Phase::failure) r.openFails = true;
            if (phase == Phase::submitOnly) r.failSubmissions = 1;
            if (phase == Phase::submitting) r.submitting.hold();
        });
        switch (phase) {
        case Phase::loading:
        case Phase::failure:
        case Phase::active: break;
        case Phase::submitOnly:
            // The limit reached, and the submission it started failed: only submitting is left.
            blur();
            pressInDialog(QString::fromLatin1(kWarning), QStringLiteral("Return to Exam"));
            blur();
            break;
        case Phase::submitting: submitConfirmed(); break;
        case Phase::timeExpired:
            clock->advance(31min);
            settle();
            pressInDialog(QStringLiteral("Time Ran Out"), QStringLiteral("Review Answers"));
            break;
        case Phase::locked:
            // The result dialog stays until the student leaves.
            submitConfirmed();
            break;
        }
        for (ModalDialog *d : visibleDialogs())
            if (phase != Phase::locked || d->title() != QStringLiteral("Submitted"))
                ADD_FAILURE() << "open: " << d->title().toStdString();
        return screen;
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<ExamSessionScreen> screen = reach(c.phase);
        const size_t submitted = repo->submissions.size();
        blur();
        EXPECT_EQ(dialog(QString::fromLatin1(kWarning)) != nullptr, c.blur == OnBlur::warns);
        EXPECT_EQ(repo->submissions.size(), submitted + (c.blur == OnBlur::submits ? 1 : 0));
        EXPECT_EQ(notice() == QString::fromLatin1(kLimitNotice), c.blur == OnBlur::submits) << notice().toStdString();
        EXPECT_EQ(dialog(QStringLiteral("Submit Exam?")), nullptr);

        screen = reach(c.phase);
        platform::Notices::show(window(), QString());  // none left from the case before
        windowManager().raiseCloseRequest();
        settle();
        EXPECT_FALSE(windowManager().closed) << "the window never closes on a request";
        EXPECT_EQ(navigator()->top() == screen.data(), !c.leaves);
        EXPECT_EQ(notice() == QString::fromLatin1(kBlockedExit), !c.leaves) << notice().toStdString();

        screen = reach(c.phase);
        platform::Notices::show(window(), QString());
        press(QStringLiteral("Exit app"));
        EXPECT_EQ(dialog(QStringLiteral("Exit App?")) != nullptr, c.leaves);
        EXPECT_EQ(windowManager().preventClose, !c.leaves) << "close prevention is off before the question";
        EXPECT_EQ(notice() == QString::fromLatin1(kBlockedExit), !c.leaves) << notice().toStdString();
        if (c.leaves) {
            pressInDialog(QStringLiteral("Exit App?"), QStringLiteral("Cancel"));
            // No longer listening: a close request that still reached the listeners would leave.
            windowManager().preventClose = true;
            windowManager().raiseCloseRequest();
            settle();
            windowManager().preventClose = false;
        }
        EXPECT_FALSE(windowManager().closed);
        EXPECT_EQ(navigator()->top(), screen.data());
        releaseAll();
        settle();
    }
}

// The exit button takes the restrictions off where leaving is allowed; the student who then
// stays and gets answer entry back has them again.
TEST_F(LockdownTest, AnswerEntryReopenedAfterTheExitQuestionWasDeclinedIsLockedDownAgain) {
    // Declining the question leaves close prevention off. That is the state from which the
    // restrictions have to come back.
    const auto exitAndStay = [this] {
        press(QStringLiteral("Exit app"));
        pressInDialog(QStringLiteral("Exit App?"), QStringLiteral("Cancel"));
        EXPECT_FALSE(windowManager().preventClose);
    };
    const auto expectRestricted = [this] {
        EXPECT_TRUE(field()->isEnabled());
        EXPECT_TRUE(windowManager().preventClose);
        windowManager().raiseCloseRequest();
        settle();
        EXPECT_EQ(notice(), QString::fromLatin1(kBlockedExit));
        // Comes last because it leaves the warning open over the screen; the next open() closes
        // it.
        blur();
        EXPECT_NE(dialog(QString::fromLatin1(kWarning)), nullptr) << "the switch is counted";
    };
    {
        SCOPED_TRACE("extended while the question was asked");
        QPointer<ExamSessionScreen> screen = open([](ControlledRepository &r) {
            // With these two fields set, the "Time Ran Out" dialog offers "Extend Time".
            r.model.exam.timeLimitExtension = 10;
            r.model.exam.extensionPassword = QStringLiteral("hash");
            // Held so that the exit question can be asked and declined while the extension is
            // still pending. Answer entry returns only after the release below.
            r.extending.hold();
        });
        clock->advance(31min);
        settle();
        pressInDialog(QStringLiteral("Time Ran Out"), QStringLiteral("Extend Time"));
        find<QLineEdit>(QStringLiteral("Extension password"))->setText(QStringLiteral("teacher"));
        pressInDialog(QStringLiteral("Extend Exam Time"), QStringLiteral("Extend"));
        exitAndStay();
        repo->extending.release();
        settle();
        expectRestricted();
        EXPECT_EQ(navigator()->top(), screen.data());
    }
    {
        SCOPED_TRACE("opened with a retry");
        QPointer<ExamSessionScreen> screen = open([](ControlledRepository &r) { r.openFails = true; });
        exitAndStay();
        // The failure flag is read on each opening, so the same screen gets its session on the
        // next Retry.
        repo->openFails = false;
        press(QStringLiteral("Retry"));
        expectRestricted();
        EXPECT_EQ(navigator()->top(), screen.data());
    }
}

// Failing stays switched on for the whole test, so Retry ends at the same message, and the back
// button is then used from there.
TEST_F(LockdownTest, ASessionThatCannotBeOpenedIsLeftWithTheBackButtonAndRetried) {
    QPointer<ExamSessionScreen> screen = open([](ControlledRepository &r) { r.openFails = true; });
    EXPECT_TRUE(isShown(QStringLiteral("Session unavailable")));
    EXPECT_TRUE(isShown(QStringLiteral("This exam has no synced items.")));
    press(QStringLiteral("Retry"));
    EXPECT_TRUE(isShown(QStringLiteral("This exam has no synced items."))) << "Retry stays";
    press(QStringLiteral("Back to exams"));
    EXPECT_NE(navigator()->top(), screen.data());
    EXPECT_NE(notice(), QString::fromLatin1(kBlockedExit));
}

TEST_F(LockdownTest, TheFirstSwitchWarnsAndTheSecondSubmitsWithoutConfirmation) {
    // The second switch has to submit whether or not the student has answered the warning. In the
    // second round the warning is still open when it comes.
    for (const bool warningClosedFirst : {true, false}) {
        SCOPED_TRACE(warningClosedFirst ? "warning closed before" : "warning still open");
        open();
        QTest::keyClicks(field(), QStringLiteral("draft"));
        blur();
        // Five typed letters give a single entry for question 1, so the answer is not saved key by
        // key. The switch writes it without waiting any longer.
        EXPECT_EQ(repo->saved, (ExamAnswers{{1, QStringLiteral("draft")}})) << "a waiting answer is written at once";
        ModalDialog *warning = dialog(QString::fromLatin1(kWarning));
        ASSERT_TRUE(warning);
        EXPECT_TRUE(isShown(QStringLiteral("Changing windows is not allowed during the exam. Another window change "
                                           "will submit the exam automatically."),
                            warning));
        pressKey(warning, Qt::Key_Escape);
        EXPECT_TRUE(warning->isVisible()) << "only its button closes it";
        if (warningClosedFirst) {
            // Cleared so that the comparison below sees only what the button caused: one request
            // for the focus.
            windowManager().calls.clear();
            pressInDialog(QString::fromLatin1(kWarning), QStringLiteral("Return to Exam"));
            EXPECT_TRUE(visibleDialogs().isEmpty());
            EXPECT_EQ(windowManager().calls, std::vector<std::string>{"focus"});
            QTest::keyClicks(field(), QStringLiteral(" and more"));
        }
        EXPECT_FALSE(isShown(QStringLiteral("Submit Only")));

        blur();
        EXPECT_EQ(notice(), QString::fromLatin1(kLimitNotice));
        // Fatal, because the next check takes the front of the list, which must not be empty.
        ASSERT_EQ(repo->submissions.size(), 1u);
        EXPECT_EQ(repo->submissions.front().front().second,
                  warningClosedFirst ? QStringLiteral("draft and more") : QStringLiteral("draft"));
        EXPECT_TRUE(isShown(QStringLiteral("Submit Only")));
        EXPECT_EQ(dialog(QStringLiteral("Submit Exam?")), nullptr);
        EXPECT_EQ(dialog(QString::fromLatin1(kWarning)), nullptr) << "the warning has nothing left to say";
        EXPECT_NE(dialog(QStringLiteral("Submitted")), nullptr);
        // A third switch, with the result dialog open, neither warns nor submits again.
        blur();
        EXPECT_EQ(repo->submissions.size(), 1u) << "not counted after the submission";
        dialog(QStringLiteral("Submitted"))->reject();
        settle();
    }
}

// A student who asks for help in another window while the exam loads, or while it could not be
// opened, finds it open as usual once it opens: the switches before counted for nothing.
TEST_F(LockdownTest, SwitchesBeforeTheAttemptIsOpenOnTheScreenAreNotCounted) {
    for (const Phase phase : {Phase::loading, Phase::failure}) {
        SCOPED_TRACE(phase == Phase::loading ? "loading" : "failure, then Retry");
        open([phase](ControlledRepository &r) {
            if (phase == Phase::loading) r.opening.hold();
            else r.openFails = true;
        });
        blur();
        blur();
        blur();
        EXPECT_TRUE(visibleDialogs().isEmpty()) << "no warning";
        EXPECT_TRUE(repo->submissions.empty());

        if (phase == Phase::loading) {
            repo->opening.release();
            settle();
        } else {
            repo->openFails = false;
            press(QStringLiteral("Retry"));
        }
        EXPECT_FALSE(isShown(QStringLiteral("Submit Only")));
        EXPECT_TRUE(field()->isEnabled());
        blur();
        EXPECT_NE(dialog(QString::fromLatin1(kWarning)), nullptr) << "the first switch of the open attempt warns";
        EXPECT_TRUE(repo->submissions.empty());
        pressInDialog(QString::fromLatin1(kWarning), QStringLiteral("Return to Exam"));
        blur();
        EXPECT_EQ(repo->submissions.size(), 1u);
        if (ModalDialog *result = dialog(QStringLiteral("Submitted"))) result->reject();
        settle();
    }
}

// Stuck in Submit Only mode after a failed submission, on the first of three questions, with no
// way to the last one: the next switch retries it, and so does "Submit" on the question shown.
TEST_F(LockdownTest, AFailedSubmissionAtTheLimitIsRetriedFromTheQuestionShown) {
    for (const bool bySwitch : {true, false}) {
        SCOPED_TRACE(bySwitch ? "the next switch" : "Submit");
        // The submission forced by the second switch fails and uses up the 1; the retry goes
        // through. The list therefore holds one entry after the failure and two at the end.
        open([](ControlledRepository &r) { r.failSubmissions = 1; });
        QTest::keyClicks(field(), QStringLiteral("kept"));
        blur();
        pressInDialog(QString::fromLatin1(kWarning), QStringLiteral("Return to Exam"));
        blur();
        ASSERT_EQ(repo->submissions.size(), 1u);
        EXPECT_EQ(dialog(QStringLiteral("Submitted")), nullptr);
        EXPECT_TRUE(isShown(QStringLiteral("Submit Only")));
        EXPECT_TRUE(isShown(QStringLiteral("Question 1 of 3")));
        auto *submit = find<QAbstractButton>(QStringLiteral("Submit"));
        ASSERT_TRUE(submit);
        EXPECT_TRUE(submit->isEnabled());

        if (bySwitch) {
            blur();
        } else {
            // The button still asks for confirmation in Submit Only mode, while a switch does not.
            // Both lead to the same second submission.
            press(QStringLiteral("Submit"));
            pressInDialog(QStringLiteral("Submit Exam?"), QStringLiteral("Submit"));
        }
        ASSERT_EQ(repo->submissions.size(), 2u);
        // Typed before the first switch and never entered again: the failed submission must not
        // lose the answer.
        EXPECT_EQ(repo->submissions.back().front().second, QStringLiteral("kept"));
        EXPECT_NE(dialog(QStringLiteral("Submitted")), nullptr);
    }
}

// Two things happen at expiry: answer entry is closed at once, but the dialog about it waits until
// the warning is gone. With an extension configured, the late dialog must still offer it.
TEST_F(LockdownTest, TimeRunningOutBehindTheWindowSwitchWarningIsToldWhenTheWarningCloses) {
    open([](ControlledRepository &r) {
        r.model.exam.timeLimitExtension = 10;
        r.model.exam.extensionPassword = QStringLiteral("hash");
    });
    blur();
    clock->advance(31min);
    settle();
    EXPECT_EQ(dialog(QStringLiteral("Time Ran Out")), nullptr) << "not over the warning";
    EXPECT_FALSE(field()->isEnabled());
    pressInDialog(QString::fromLatin1(kWarning), QStringLiteral("Return to Exam"));
    ModalDialog *expired = dialog(QStringLiteral("Time Ran Out"));
    ASSERT_TRUE(expired);
    EXPECT_TRUE(isShown(QStringLiteral("Extend Time"), expired));
}

TEST_F(LockdownTest, EveryWayOutOfTheResultDialogLeadsBackToTheExamList) {
    // Three different paths into the dialog: its own button, the key, and closing the widget
    // directly. None of them may leave the student on the submitted session.
    const std::pair<const char *, std::function<void(ModalDialog *)>> ways[] = {
        {"Back to Exam List", [this](ModalDialog *d) { press(QStringLiteral("Back to Exam List"), d); }},
        {"Escape", [this](ModalDialog *d) { pressKey(d, Qt::Key_Escape); }},
        {"the title bar's close button", [](ModalDialog *d) { d->close(); }},
    };
    for (const auto &[name, leave] : ways) {
        SCOPED_TRACE(name);
        QPointer<ExamSessionScreen> screen = open();
        submitConfirmed();
        ModalDialog *result = dialog(QStringLiteral("Submitted"));
        ASSERT_TRUE(result);
        leave(result);
        settle();
        EXPECT_TRUE(visibleDialogs().isEmpty());
        // Only the home page is left, so the exam screen was removed and nothing else was pushed
        // on top.
        EXPECT_EQ(navigator()->depth(), 1);
    }
}

// A plain TEST, since the function needs only a key and its modifiers, no screen. The modifiers
// must match exactly: Ctrl+V is blocked and Ctrl+Shift+V is not, while the keypad flag is left out
// of the comparison.
TEST(BlockedShortcutsTest, OnlyTheExactCombinationsOfTheTable) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                                meta = Qt::MetaModifier, keypad = Qt::KeypadModifier;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool blocked;
    } cases[] = {
        {Qt::Key_C, ctrl, true},           {Qt::Key_V, ctrl, true},
        {Qt::Key_X, ctrl, true},           {Qt::Key_A, ctrl, true},
        {Qt::Key_Insert, ctrl, true},      {Qt::Key_Insert, shift, true},
        {Qt::Key_C, meta, true},           {Qt::Key_V, meta, true},
        {Qt::Key_X, meta, true},           {Qt::Key_A, meta, true},
        // The keypad's Insert and Num Lock change nothing.
        {Qt::Key_Insert, shift | keypad, true},
        {Qt::Key_Insert, ctrl | keypad, true},
        {Qt::Key_V, ctrl | keypad, true},
        // Any other modifier with them, or none of them.
        {Qt::Key_V, ctrl | shift, false},  {Qt::Key_C, ctrl | alt, false},
        {Qt::Key_A, ctrl | meta, false},   {Qt::Key_Insert, ctrl | shift, false},
        {Qt::Key_Insert, shift | alt, false}, {Qt::Key_V, Qt::NoModifier, false},
        {Qt::Key_V, shift, false},         {Qt::Key_Insert, Qt::NoModifier, false},
        {Qt::Key_Insert, meta, false},     {Qt::Key_Z, ctrl, false},
        {Qt::Key_Delete, shift, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isBlockedShortcut(c.key, c.modifiers), c.blocked)
            << QKeySequence(c.key | c.modifiers).toString().toStdString() << " keypad " << bool(c.modifiers & keypad);
}

TEST_F(LockdownTest, ClipboardShortcutsAreRefusedOnTheScreenInEveryPhaseAndNowhereElse) {
    // The clipboard must hold something, or a paste that got through would leave the field
    // unchanged and go unnoticed.
    QApplication::clipboard()->setText(QStringLiteral("pasted text"));
    // The events are built by hand so that the auto-repeat flag can be set, which stands for a key
    // held down. They go straight to the given widget, whether or not it has the focus.
    const auto sendKey = [](QWidget *to, Qt::Key key, Qt::KeyboardModifiers modifiers, bool repeat = false) {
        // As the window system delivers it: the shortcut check first, then the key.
        QKeyEvent shortcut(QEvent::ShortcutOverride, key, modifiers, QString(), repeat);
        QApplication::sendEvent(to, &shortcut);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), repeat);
        QApplication::sendEvent(to, &release);
    };
    const QString blocked = QStringLiteral("Copy and paste are disabled during the exam.");

    open();
    QTest::keyClicks(field(), QStringLiteral("typed"));
    pressKey(field(), Qt::Key_A, Qt::ControlModifier);
    // Checks the effect as well as the notice: a shortcut could be reported as refused and still
    // reach the text field.
    EXPECT_FALSE(field()->textCursor().hasSelection()) << "select all did not take place";
    EXPECT_EQ(notice(), blocked);
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
    } pastes[] = {
        {"control v", Qt::Key_V, Qt::ControlModifier, false},
        {"control v held down", Qt::Key_V, Qt::ControlModifier, true},
        {"shift insert with num lock", Qt::Key_Insert, Qt::ShiftModifier | Qt::KeypadModifier, false},
        {"meta v", Qt::Key_V, Qt::MetaModifier, false},
    };
    // The notice is cleared before each paste, because one left from the previous case would
    // satisfy the check by itself.
    for (const Case &c : pastes) {
        platform::Notices::show(window(), QString());
        sendKey(field(), c.key, c.modifiers, c.repeat);
        EXPECT_EQ(field()->toPlainText(), QStringLiteral("typed")) << c.name;
        EXPECT_EQ(notice(), blocked) << c.name;
    }
    // The header's buttons are the screen too.
    platform::Notices::show(window(), QString());
    sendKey(find<QAbstractButton>(QStringLiteral("Exit app")), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(notice(), blocked);
    platform::Notices::show(window(), QString());
    sendKey(field(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(notice(), blocked) << "not in the table";

    // A dialog over the screen keeps its own.
    auto *over = new ModalDialog({QString(), QColor(), QStringLiteral("Over")}, window());
    auto *line = new QLineEdit(QStringLiteral("in a dialog"), over);
    over->addContent(line);
    over->open();
    line->setFocus();
    platform::Notices::show(window(), QString());
    sendKey(line, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(line->selectedText(), QStringLiteral("in a dialog"));
    EXPECT_NE(notice(), blocked);
    over->done(QDialog::Rejected);
    // Deletes the line edit along with it, as its child, and leaves no foreign dialog behind for
    // the submission that follows.
    delete over;

    // Still refused after the submission.
    submitConfirmed();
    // The result dialog is open by now, but an event sent directly reaches the field behind it all
    // the same.
    sendKey(field(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(notice(), blocked);

    // The screen gone, the page below has its shortcuts again.
    pressInDialog(QStringLiteral("Submitted"), QStringLiteral("Back to Exam List"));
    // The screen must really be destroyed, not just taken off the navigator, before the shortcuts
    // are tried on the page below.
    flushDeletions();
    auto *page = new QLineEdit(QStringLiteral("exam list"));
    // Replaces the empty home page with a text field, where the effect of select all can be seen.
    navigator()->setHome(page);
    page->setFocus();
    platform::Notices::show(window(), QString());
    sendKey(page, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page->selectedText(), QStringLiteral("exam list"));
    EXPECT_NE(notice(), blocked);
}

}  // namespace
}  // namespace veltra
