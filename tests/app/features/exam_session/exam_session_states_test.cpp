// How the exam-session screen follows the states of its state machine, whatever order they
// come in: each phase offers what it should, and outcomes are shown once.
#include "exam_session_fixture.h"
#include "core/di/injection_container.h"
#include "core/widgets/modal_dialog.h"
#include "features/exam_session/view/answer_field.h"
#include "features/exam_session/view/answer_status.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "features/exam_session/view/lockdown.h"
#include "features/exam_session/view/question_list.h"
#include "features/exam_session/viewmodel/exam_session_bloc.h"
#include "platform/navigator.h"
#include "support/fake_clock.h"
#include "support/screen_test.h"

#include <QApplication>
#include <QTest>

namespace veltra {
namespace {

using namespace veltra::test;
using namespace std::chrono_literals;

// Opens a session from memory and answers every other call at once; tests push the states.
class MemoryRepository : public ExamSessionRepository {
public:
    // Both collaborators of the base are null, so a call the screen comes to depend on needs an
    // override here before it can work in these tests.
    explicit MemoryRepository(ExamSessionModel session) : ExamSessionRepository(nullptr, nullptr), session_(session) {}
    // A copy: co_return of a member would move it out.
    QCoro::Task<ExamSessionModel> openSession(ExamSessionRequest) override { co_return ExamSessionModel(session_); }
    // Hands the caller's own timestamp back as the saved time, so what the screen reports about a
    // save follows the fake clock's side of the call, not a database.
    QCoro::Task<DateTime> saveAnswer(ExamSessionRequest, qint64, QString, DateTime at) override { co_return at; }
    QCoro::Task<> updateMinutesUsed(ExamSessionRequest, int, DateTime) override { co_return; }
    QCoro::Task<> closeAttemptForTimeout(ExamSessionRequest, int, DateTime) override { co_return; }
    // Refused, so that what the window-switch limit leaves is Submit Only.
    QCoro::Task<ExamSubmissionResult> submitSession(ExamSessionRequest, ExamAnswers, int, DateTime) override {
        throw ExamSessionException(QStringLiteral("Unable to finalize this exam locally. Please try again."));
        // Never reached, but a co_return somewhere in the body is what makes this function a
        // coroutine. The exception is therefore kept in the task and comes out where the task is
        // awaited, not at the call itself.
        co_return ExamSubmissionResult{};
    }

private:
    // Kept for the life of the repository, because Retry opens the session a second time and must
    // get the same three questions again.
    ExamSessionModel session_;
};

// Makes emitState callable from outside, so a test can put the bloc into a state directly, without
// the events and repository answers that would normally lead to it.
class ScriptedBloc : public ExamSessionBloc {
public:
    using ExamSessionBloc::ExamSessionBloc;
    void push(ExamSessionState state) { emitState(std::move(state)); }
};

class ExamSessionStatesTest : public ScreenTest {
protected:
    // The fake clock enters the container before open() builds a bloc or a screen, so code that
    // takes its clock from there while being built gets this one.
    void SetUp() override {
        ScreenTest::SetUp();
        loadEnv(QStringLiteral("APP_NAME=Test\n"));
        clock = std::make_shared<FakeClock>();
        sl.replaceSingleton<platform::Clock>(clock);
    }

    // With an extension of 10 minutes configured.
    static ExamSessionModel session() {
        ExamSessionModel s = threeQuestionSession();
        s.exam.timeLimitExtension = 10;
        s.exam.extensionPassword = QStringLiteral("$2b$10$stored");
        return s;
    }

    // A new screen at 10:00, the attempt's start.
    ExamSessionScreen *open() {
        // Set again on each call, since one test opens several screens in a row and moves the
        // clock 31 minutes on for one of them.
        clock->set(localAt("2026-03-02T10:00:00"));
        bloc = std::make_shared<ScriptedBloc>(std::make_shared<MemoryRepository>(session()));
        // The screen receives nothing but a request, so the bloc has to be registered before the
        // screen is made and shown.
        sl.replaceSingleton<ExamSessionBloc>(bloc);
        showHome(new QWidget);
        // Destroys at once what was left to deleteLater when the home was replaced, such as the
        // screen of the previous table row. Otherwise findChild could return a widget of that old
        // screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *screen = new ExamSessionScreen(startRequest());
        navigator()->push(screen);
        settle();
        return screen;
    }
    // Call this only while the bloc holds a loaded state. Both push helpers copy from it, so the
    // fields they don't set keep the values of earlier pushes.
    ExamSessionLoaded loaded() const { return bloc->stateAs<ExamSessionLoaded>(); }
    void push(ExamSubmitStatus status, std::optional<QString> message = std::nullopt) {
        // The message is named even when it is nullopt, which hands copyWith an explicit "no
        // message" instead of leaving the argument out.
        bloc->push(loaded().copyWith({.submitStatus = status, .submitMessage = MessageArg{std::move(message)}}));
        settle();
    }
    void pushExtension(ExamExtensionStatus status, std::optional<QString> message, std::set<qint64> saving = {}) {
        // The set of saving items is replaced on each call, by an empty one unless given. Passing
        // {2} yields a state that differs from the one before although status and message are
        // equal.
        bloc->push(loaded().copyWith(
            {.savingItemIds = saving, .extensionStatus = status, .extensionMessage = MessageArg{std::move(message)}}));
        settle();
    }
    void closeDialog(const QString &button) {
        // A failed ASSERT leaves only this helper, so the calling test still runs on after it.
        ASSERT_EQ(visibleDialogs().size(), 1);
        click(find<QAbstractButton>(button, visibleDialogs().first()));
        settle();
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<ScriptedBloc> bloc;
};

TEST_F(ExamSessionStatesTest, WhatEachPhaseOffers) {
    // Each row gets its own screen and is driven into its phase from outside: by the clock, by
    // window switches or by a pushed state. The same set of widgets is then checked for all of
    // them.
    enum class Phase { active, timeExpired, submitOnly, submitting, locked };
    struct Case {
        const char *name;
        Phase phase;
        bool answerEnabled, listEnabled, previousNextShown;
        const char *submitText;
        bool submitEnabled;
        const char *status;
    } cases[] = {
        {"active", Phase::active, true, true, true, "Submit", true, "Unanswered"},
        {"time expired", Phase::timeExpired, false, true, true, "Submit", true, "Answer entry locked"},
        {"submit only", Phase::submitOnly, false, false, false, "Submit", true, "Submit only"},
        {"submitting", Phase::submitting, false, true, true, "Submitting...", false, "Submitting answers..."},
        {"locked", Phase::locked, false, true, true, "Locked", false, "Answer entry locked"},
    };
    for (const Case &c : cases) {
        open();
        // Goes to the last of the three questions first, so Previous and Next are judged at the
        // end of the list and must both still be shown there.
        click(find<QAbstractButton>(QStringLiteral("Q3")));
        switch (c.phase) {
        case Phase::active: break;
        case Phase::timeExpired:
            // 31 minutes after the 10:00 start the time is over and a dialog covers the screen.
            // Review Answers closes it and leaves the list usable while the answer field stays
            // locked.
            clock->advance(31min);
            settle();
            closeDialog(QStringLiteral("Review Answers"));
            break;
        case Phase::submitOnly:
            // The first switch warns, the second submits.
            for (int i = 0; i < 2; ++i) {
                windowManager().raiseBlur();
                settle();
            }
            break;
        case Phase::submitting: push(ExamSubmitStatus::submitting); break;
        case Phase::locked:
            push(ExamSubmitStatus::submitted, QStringLiteral("Your answers were submitted successfully."));
            break;
        }
        EXPECT_EQ(window()->findChild<AnswerField *>()->isEnabled(), c.answerEnabled) << c.name;
        // findChild returns the first match, so a single entry is checked on behalf of the whole
        // list.
        EXPECT_EQ(window()->findChild<QuestionListEntry *>()->isEnabled(), c.listEnabled) << c.name;
        EXPECT_EQ(isShown(QStringLiteral("Previous")), c.previousNextShown) << c.name;
        EXPECT_EQ(isShown(QStringLiteral("Next")), c.previousNextShown) << c.name;
        auto *submit = find<QAbstractButton>(QString::fromUtf8(c.submitText));
        // The pointer is tested first, so a missing button fails the expectation instead of
        // crashing the run.
        EXPECT_TRUE(submit && submit->isEnabled() == c.submitEnabled) << c.name;
        EXPECT_EQ(window()->findChild<AnswerStatusLabel *>()->text(), QString::fromUtf8(c.status)) << c.name;
        // Differs from the status text "Submit only" by its capital O; the two are separate texts
        // on the screen.
        EXPECT_EQ(isShown(QStringLiteral("Submit Only")), c.phase == Phase::submitOnly) << c.name;
        // Closes whatever dialog the row has left open, for instance the result of the locked
        // phase, so the next row's closeDialog finds exactly one.
        for (ModalDialog *d : visibleDialogs()) d->done(QDialog::Rejected);
        settle();
    }
}

TEST_F(ExamSessionStatesTest, HeaderAndBodyWhileNothingIsLoaded) {
    open();
    // Replaces the session that open() has already loaded, so the checks also show that no title
    // or counter of it remains in the header.
    bloc->push(ExamSessionFailure{QStringLiteral("This exam has no synced items.")});
    settle();
    EXPECT_TRUE(isShown(QStringLiteral("Exam Session")));
    EXPECT_FALSE(isShown(QStringLiteral("0/0")));
    EXPECT_TRUE(isShown(QStringLiteral("Class")));
    EXPECT_TRUE(isShown(QStringLiteral("Session unavailable")));
    EXPECT_TRUE(isShown(QStringLiteral("This exam has no synced items.")));
    // Runs the bloc's real loading path again: the title and "0/3", none of three answered, come
    // from a second openSession.
    click(find<QAbstractButton>(QStringLiteral("Retry")));
    settle();
    EXPECT_TRUE(isShown(QStringLiteral("Cell Biology Quiz")));
    EXPECT_TRUE(isShown(QStringLiteral("0/3")));
}

TEST_F(ExamSessionStatesTest, TheResultDialogOpensOnceForSeveralFinishedStates) {
    open();
    push(ExamSubmitStatus::savedLocally,
         QStringLiteral("Your answers are saved locally and can be resubmitted from the exam list."));
    ASSERT_EQ(visibleDialogs().size(), 1);
    EXPECT_EQ(visibleDialogs().first()->title(), QStringLiteral("Saved Locally"));
    // A new message and then a new status make both of these genuinely different states, yet
    // neither may add a second dialog to the open one.
    push(ExamSubmitStatus::savedLocally, QStringLiteral("again"));
    push(ExamSubmitStatus::submitted, QStringLiteral("Your answers were submitted successfully."));
    EXPECT_EQ(visibleDialogs().size(), 1);
    closeDialog(QStringLiteral("Back to Exam List"));
    // open() put the screen on top of the home widget, so a depth of 1 means that the screen
    // itself was popped along with its dialog.
    EXPECT_EQ(navigator()->depth(), 1) << "back to the exam list";
}

TEST_F(ExamSessionStatesTest, AnExtensionOutcomeIsAnnouncedOncePerRequest) {
    open();
    clock->advance(31min);
    settle();
    // Dismissed first, so the dialog counted after the failure can only be one which that failure
    // raised.
    closeDialog(QStringLiteral("Review Answers"));

    // A failure while the time is over shows why and the time-expired dialog again.
    pushExtension(ExamExtensionStatus::failed, QStringLiteral("Invalid extension password."));
    EXPECT_EQ(notice(), QStringLiteral("Invalid extension password."));
    ASSERT_EQ(visibleDialogs().size(), 1);
    EXPECT_EQ(visibleDialogs().first()->title(), QStringLiteral("Time Ran Out"));
    closeDialog(QStringLiteral("Review Answers"));

    // The same outcome in a later state is not announced again...
    pushExtension(ExamExtensionStatus::failed, QStringLiteral("Invalid extension password."), {2});
    EXPECT_TRUE(visibleDialogs().isEmpty());
    // ...until a new request has run.
    pushExtension(ExamExtensionStatus::extending, std::nullopt);
    // Equal in status and message to the failure that was ignored above; the extending state in
    // between is what makes it count as new.
    pushExtension(ExamExtensionStatus::failed, QStringLiteral("Invalid extension password."));
    EXPECT_EQ(visibleDialogs().size(), 1);
}

}  // namespace
}  // namespace veltra
