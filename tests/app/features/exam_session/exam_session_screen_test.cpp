// The exam-session screen against a real database file, on a fake clock.
#include "exam_session_fixture.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/status_pill.h"
#include "core/widgets/text_field.h"
#include "features/exam_session/view/answer_field.h"
#include "features/exam_session/view/answer_status.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "features/exam_session/view/question_editor.h"
#include "features/exam_session/view/question_list.h"
#include "features/exam_session/view/timer_pill.h"
#include "core/di/injection_container.h"
#include "platform/navigator.h"
#include "platform/process_end.h"
#include "features/exam_session/view/autosave.h"
#include "support/fake_clock.h"
#include "support/full_disk.h"
#include "support/log_capture.h"
#include "support/screen_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace veltra;
using namespace veltra::test;
using namespace std::chrono_literals;

namespace {

// Shared ground for the tests below. Each test seeds exam 42, opens the screen over it, then
// drives it with key clicks, button presses and steps of the fake clock, and checks both what the
// window shows and what the rows hold. The exam has to be seeded before open(), and the helpers
// that read attempt rows are used once a session has been opened.
class ExamSessionScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // A little ahead of the machine's clock: rows written while the session opens carry the
        // real time, and an edit is always later than them, as it is outside tests.
        clock = std::make_shared<FakeClock>(nowDateTime() + 3s);
        // Replaced before a test builds its screen, so the countdown and the autosave wait run on
        // fake time and move only when a test moves them.
        sl.replaceSingleton<platform::Clock>(clock);
        useDatabase(std::make_unique<ExamDb>(envFor(server.baseUrl())));
    }
    void TearDown() override {
        // The base tears down first, while the database object still exists, so whatever ends with
        // the window can still use it.
        ScreenTest::TearDown();
        db.reset();
    }

    // Storing the new object destroys the previous ExamDb, so this belongs before open(). The
    // database and the repository are replaced together, because both have to refer to the same
    // file.
    void useDatabase(std::unique_ptr<ExamDb> next) {
        db = std::move(next);
        sl.replaceSingleton<LocalDatabase>(db->database);
        sl.replaceSingleton<ExamSessionRepository>(db->repo);
    }
    void addExam(const QVariantMap &fields, const QList<qint64> &items = {1, 2, 3}) {
        QVariantMap all{{QStringLiteral("term"), QStringLiteral("Cell Biology Quiz")}};
        // Inserting a map overwrites equal keys, so a test can pass its own "term" or leave it out
        // and get the default title. An exam without a "time_limit" field gets none from here.
        all.insert(fields);
        db->addExam(42, 7, all);
        db->addItems(42, items);
    }

    // Pushed over a home page, as the exam list pushes it.
    ExamSessionScreen *open(const ExamSessionRequest &request = startRequest()) {
        // Only the first open() of a test shows a home page. After closeScreen() the window is
        // still visible with a fresh home, and a reopened screen goes on top of that one. Either
        // way a navigator depth of 1 means the exam screen is gone.
        if (!window()->isVisible()) showHome(new QWidget);
        auto *screen = new ExamSessionScreen(request);
        navigator()->push(screen);
        settle();
        return screen;
    }
    void elapse(std::chrono::microseconds by) {
        // Advancing makes the due timers fire, and settling lets the work they started finish, so
        // a test can check the file right after this call without any real waiting.
        clock->advance(by);
        settle();
    }
    void closeScreen() {
        navigator()->setHome(new QWidget);
        // Qt's processEvents() does not deliver DeferredDelete events, so a screen released with
        // deleteLater() would live on here, along with its timers and the lock on closing the
        // window. Sending them by hand makes the screen really end before the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    AnswerField *field() { return find<AnswerField>(QStringLiteral("Answer")); }
    void type(const QString &text) { QTest::keyClicks(field(), text); }
    QString status() { return window()->findChild<AnswerStatusLabel *>()->text(); }
    TimerPill *timer() { return window()->findChild<TimerPill *>(); }
    void press(const QString &name, const QWidget *root = nullptr) {
        QAbstractButton *button = find<QAbstractButton>(name, root);
        // A failed ASSERT returns from this helper only; the test is marked as failed but carries
        // on after the call. The root matters when a dialog is open, since "Submit" is the name of
        // a button both on the screen and in its confirmation.
        ASSERT_TRUE(button) << name.toStdString();
        click(button);
    }
    // The item ids in the attempt's order.
    QList<qint64> order() {
        QList<qint64> ids;
        // Question Qn on the screen is order().at(n - 1), which need not be item id n. There is no
        // filter on the attempt, so this holds for a database with a single attempt, as in these
        // tests.
        for (const auto &row : db->query(QStringLiteral("SELECT exam_item_id FROM exam_attempt_items ORDER BY item_order")))
            ids << row.at(0).toLongLong();
        return ids;
    }
    QVariant storedAnswer(qint64 itemId) {
        // Selected by item id alone, which again relies on there being one attempt in the file.
        return db->scalar(QStringLiteral("SELECT responses FROM responses_log WHERE exam_item_id = ?"), {itemId});
    }
    QVariant attemptValue(const char *column) { return db->attemptRow().value(QString::fromLatin1(column)); }

    // Declared first and so destroyed last: SetUp() hands its address to the database environment,
    // and the server outlasts both the clock and the database.
    FakeHttpServer server;
    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<ExamDb> db;
};

TEST_F(ExamSessionScreenTest, TypingIsSavedOnePauseAfterTheLastKeyAndComesBackFromTheFile) {
    addExam({{QStringLiteral("time_limit"), 30}});
    open();
    const qint64 first = order().at(0);
    EXPECT_EQ(status(), QStringLiteral("Unanswered"));
    EXPECT_EQ(QApplication::focusWidget(), field()) << "the student starts in the answer field";

    type(QStringLiteral("a"));
    elapse(400ms);
    type(QStringLiteral("b"));
    // "b" came at 400 ms and it is now 800 ms. Had the wait still counted from "a", it would have
    // ended at 650 ms and the answer would already be in the file.
    elapse(400ms);
    EXPECT_EQ(status(), QStringLiteral("Autosave pending..."));
    EXPECT_TRUE(storedAnswer(first).isNull()) << "a key within 650 ms starts the wait again";
    EXPECT_TRUE(isShown(QStringLiteral("1/3"))) << "unsaved typing counts as answered";
    EXPECT_TRUE(find<QuestionListEntry>(QStringLiteral("Q1"))->isAnsweredMark());

    // Now at 1050 ms, exactly 650 ms after "b", so the wait ends on this step and both letters go
    // in with one save.
    elapse(250ms);
    EXPECT_EQ(storedAnswer(first).toString(), QStringLiteral("ab"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Saved locally at "))) << status().toStdString();
    field()->moveCursor(QTextCursor::Start);
    EXPECT_EQ(status(), QStringLiteral("Autosave pending...")) << "a cursor move alone schedules a save too";

    // Gone without a trace of memory: a new database object reads the same file.
    closeScreen();
    // Both the database object and the repository over it are new, so the text can only come from
    // the file and not from something the old objects still held.
    auto reopened = std::make_shared<LocalDatabase>();
    sl.replaceSingleton<LocalDatabase>(reopened);
    sl.replaceSingleton<ExamSessionRepository>(sessionRepositoryOver(reopened, db->http));
    open(reopenRequest(30));
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("ab"));
    EXPECT_EQ(status(), QStringLiteral("Loaded saved answer"));
    EXPECT_TRUE(isShown(QStringLiteral("Reopened")));
}

// Typing that never pauses for the debounce is still written every 2 s, so a crash takes at most
// about that much of it.
TEST_F(ExamSessionScreenTest, SteadyTypingIsSavedAtLeastEveryTwoSeconds) {
    addExam({{QStringLiteral("time_limit"), 30}});
    open();
    const qint64 first = order().at(0);
    QList<int> savedLengths;  // the stored answer's length each time it changed
    for (int key = 0; key < 24; ++key) {  // six seconds at four keys a second
        type(QStringLiteral("x"));
        elapse(250ms);
        const int stored = static_cast<int>(storedAnswer(first).toString().size());
        if (stored > 0 && (savedLengths.isEmpty() || savedLengths.last() != stored)) savedLengths << stored;
    }
    EXPECT_EQ(savedLengths, (QList<int>{8, 16, 24}));
    // A pause still saves one debounce after the last key.
    type(QStringLiteral("y"));
    elapse(600ms);
    EXPECT_EQ(storedAnswer(first).toString().size(), 24);
    elapse(50ms);
    EXPECT_EQ(storedAnswer(first).toString(), QString(24, u'x') + u'y');
}

TEST_F(ExamSessionScreenTest, PendingAnswersAreWrittenWhenTheProcessIsAskedToEnd) {
    addExam({{QStringLiteral("time_limit"), 30}});
    open();
    // No elapse() in this test: fake time stands still, so the 650 ms wait never ends for either
    // answer. Two questions are typed in to show that the text of a question already left is
    // written as well as that of the current one.
    type(QStringLiteral("first"));
    press(QStringLiteral("Next"));
    type(QStringLiteral("second"));
    // What a termination signal and the session manager's request run before the process ends.
    sync(platform::ProcessEnd::instance().writePendingWork());
    EXPECT_EQ(storedAnswer(order().at(0)).toString(), QStringLiteral("first"));
    EXPECT_EQ(storedAnswer(order().at(1)).toString(), QStringLiteral("second"));
}

TEST_F(ExamSessionScreenTest, LeavingAnActiveAttemptIsRefusedAndWritesWhatWaits) {
    addExam({{QStringLiteral("time_limit"), 30}});
    // A QPointer turns null if the screen is deleted, so the comparison with the navigator's top
    // further down cannot be made with a dangling address.
    QPointer<ExamSessionScreen> screen = open();
    EXPECT_TRUE(windowManager().preventClose);
    type(QStringLiteral("kept"));
    press(QStringLiteral("Back to exams"));
    settle();
    EXPECT_EQ(notice(), QStringLiteral("Leaving the exam is disabled while it is active."));
    // The clock has not moved since the typing, so it was the refused attempt to leave that wrote
    // the answer, not the end of the autosave wait.
    EXPECT_EQ(storedAnswer(order().at(0)).toString(), QStringLiteral("kept"));

    // The other ways out, one after another: the window's close request, Alt+Left as the back key,
    // and the exit button. None may close the window, open a dialog or take the screen off the
    // top.
    windowManager().raiseCloseRequest();
    QTest::keyClick(field(), Qt::Key_Left, Qt::AltModifier);
    press(QStringLiteral("Exit app"));
    EXPECT_FALSE(windowManager().closed);
    EXPECT_TRUE(visibleDialogs().isEmpty()) << "no exit confirmation during an active attempt";
    EXPECT_EQ(navigator()->top(), screen.data());

    // Setting a new home replaces the stack directly and does not ask the screen, so this works
    // even though the attempt is still active.
    closeScreen();
    EXPECT_FALSE(windowManager().preventClose) << "closing the screen removes the restrictions";
}

TEST_F(ExamSessionScreenTest, TimeRunningOutWritesWaitingAnswersLocksEntryAndLetsTheStudentLeave) {
    addExam({{QStringLiteral("time_limit"), 1}});
    const DateTime openedAt = clock->now();
    open();
    // Counted from the stored start, not from openedAt. The row carries the real time while the
    // fake clock runs about 3 s ahead, so the deadline falls roughly 57 s after opening rather
    // than 60 s.
    const DateTime deadline = *ExamListItemModel::tryParseDateTime(attemptValue("started_at").toString()) + 1min;
    // The first tick at or after the deadline; the last key comes just before it, so its
    // debounce is still waiting when the time runs out.
    const auto ticks = std::chrono::duration_cast<std::chrono::seconds>(deadline - openedAt + 999ms);
    // Adding 999 ms before the cast rounds up to whole seconds. With a deadline 57.2 s after
    // opening, ticks is 58 s and this step stops at 57.9 s: the deadline has passed but no tick
    // has seen it, so entry is still open. The key typed there would be saved at 58.55 s, while
    // the next step ends at 58.1 s, just past the tick. The expiry itself therefore has to write
    // "late".
    elapse(openedAt + ticks - 100ms - clock->now());
    EXPECT_FALSE(field()->isReadOnly());
    type(QStringLiteral("late"));
    elapse(200ms);

    ModalDialog *dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Time Ran Out"));
    EXPECT_FALSE(isShown(QStringLiteral("Extend Time"), dialog)) << "no extension configured";
    EXPECT_EQ(storedAnswer(order().at(0)).toString(), QStringLiteral("late"));
    EXPECT_EQ(attemptValue("exam_status_id").toInt(), 1) << "closed for timeout";
    EXPECT_GE(attemptValue("minutes_used").toInt(), 1);
    EXPECT_FALSE(field()->isEnabled());
    EXPECT_EQ(status(), QStringLiteral("Answer entry locked"));
    EXPECT_EQ(timer()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(timer()->toolTip(), QStringLiteral("Time has ended. Answer entry is locked."));

    press(QStringLiteral("Review Answers"), dialog);
    settle();
    EXPECT_TRUE(visibleDialogs().isEmpty());
    elapse(5s);
    EXPECT_TRUE(visibleDialogs().isEmpty()) << "a later tick does not expire the session again";
    press(QStringLiteral("Back to exams"));
    settle();
    EXPECT_EQ(navigator()->depth(), 1) << "after the time ran out the student may leave";
}

TEST_F(ExamSessionScreenTest, AnExpiredAttemptIsExtendedWithTheTeachersPassword) {
    addExam({{QStringLiteral("time_limit"), 1},
             {QStringLiteral("time_limit_extension"), 10},
             {QStringLiteral("extension_password"), QStringLiteral("extend42")}});
    open();
    // Two seconds past the full minute, so the tick that notices the deadline has certainly run.
    elapse(62s);
    ModalDialog *expired = waitForDialog();
    ASSERT_TRUE(expired);
    EXPECT_TRUE(std::ranges::any_of(expired->findChildren<QLabel *>(), [](const QLabel *label) {
        return label->text().contains(QStringLiteral("extend this exam by 10 minutes"));
    }));
    press(QStringLiteral("Extend Time"), expired);
    settle();

    ModalDialog *ask = waitForDialog();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->title(), QStringLiteral("Extend Exam Time"));
    press(QStringLiteral("Extend"), ask);
    EXPECT_TRUE(isShown(QStringLiteral("Extension password is required."), ask));
    auto *password = find<QLineEdit>(QStringLiteral("Extension password"), ask);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setText(QStringLiteral("wrong"));
    // Return in the password field has to do the same as the "Extend" button, which the second try
    // uses.
    QTest::keyClick(password, Qt::Key_Return);
    settle();

    // A refused password says why, and the time-expired dialog comes back to try again.
    EXPECT_EQ(notice(), QStringLiteral("Invalid extension password."));
    expired = waitForDialog();
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->title(), QStringLiteral("Time Ran Out"));
    press(QStringLiteral("Extend Time"), expired);
    settle();
    ask = waitForDialog();
    ASSERT_TRUE(ask);
    password = find<QLineEdit>(QStringLiteral("Extension password"), ask);
    // The blanks around the password are on purpose: they are ignored, and the text still matches
    // "extend42".
    password->setText(QStringLiteral("  extend42 "));
    press(QStringLiteral("Extend"), ask);
    settle();

    EXPECT_EQ(attemptValue("extension_minutes").toInt(), 10);
    EXPECT_EQ(attemptValue("exam_status_id").toInt(), 0) << "open again";
    EXPECT_TRUE(visibleDialogs().isEmpty());
    EXPECT_TRUE(field()->isEnabled());
    EXPECT_EQ(timer()->toolTip(), QStringLiteral("15 minutes or less remaining"));
    // The extra minutes count from the moment of the extension, not from the old deadline. That
    // deadline passed about 5 s before, so adding to it would show about 09:55. The fake clock
    // stands still while the dialogs are open, which makes the exact text predictable.
    EXPECT_EQ(timer()->text(), QStringLiteral("10:00"));
    // The new countdown warns again; it replaced "Exam time extended by 10 minutes.".
    EXPECT_EQ(notice(), QStringLiteral("15 minutes remaining."));
    type(QStringLiteral("more"));
    elapse(1s);
    EXPECT_EQ(storedAnswer(order().at(0)).toString(), QStringLiteral("more"));
}

TEST_F(ExamSessionScreenTest, SubmittingCarriesUnsavedTypingAndEndsInTheResultDialog) {
    addExam({{QStringLiteral("time_limit"), 30}});
    open();
    type(QStringLiteral("answer one"));
    EXPECT_FALSE(isShown(QStringLiteral("Submit"))) << "Submit is on the last question only";
    press(QStringLiteral("Next"));
    press(QStringLiteral("Next"));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("Next"))->isEnabled());

    press(QStringLiteral("Submit"));
    ModalDialog *confirm = waitForDialog();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->title(), QStringLiteral("Submit Exam?"));
    // The text was never saved, as no time has passed since the typing; the count in the dialog
    // includes what is only on the screen.
    EXPECT_TRUE(isShown(QStringLiteral("1 of 3 answers are filled."), confirm));
    EXPECT_TRUE(isShown(QStringLiteral("2 questions are still unanswered."), confirm));
    press(QStringLiteral("Review"), confirm);
    settle();
    // "Review" only closes the dialog: nothing was sent and the field stays open, so the
    // submission below starts afresh.
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(field()->isEnabled());

    press(QStringLiteral("Submit"));
    confirm = waitForDialog();
    ASSERT_TRUE(confirm);
    press(QStringLiteral("Submit"), confirm);
    // The request goes over a real local connection, which the fake clock does not drive, so this
    // has to wait in real time before the result dialog can be expected.
    ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
    settle();
    ModalDialog *result = waitForDialog();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title(), QStringLiteral("Submitted"));
    EXPECT_TRUE(isShown(QStringLiteral("Your answers were submitted successfully."), result));
    const QByteArray body = server.requests.first().body;
    EXPECT_TRUE(body.contains("\"responses\":\"answer one\"")) << body.toStdString();
    EXPECT_EQ(body.count("\"responses\":\"\""), 2) << "unanswered questions go as empty texts";
    EXPECT_FALSE(field()->isEnabled());
    EXPECT_EQ(status(), QStringLiteral("Answer entry locked"));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("Locked"))->isEnabled());

    press(QStringLiteral("Back to Exam List"), result);
    settle();
    EXPECT_EQ(navigator()->depth(), 1);
}

// Finalising refuses once; the answers it carried must not be lost with it.
class RefusingFinalisation : public ExamSessionRepository {
public:
    using ExamSessionRepository::ExamSessionRepository;
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // exception is then kept in the task and comes out where the caller awaits it, as a real
    // failure would, instead of flying out of the call itself.
    QCoro::Task<ExamSubmissionResult> submitSession(ExamSessionRequest, ExamAnswers, int, DateTime) override {
        throw ExamSessionException(QStringLiteral("The disk is full."));
        co_return ExamSubmissionResult{};
    }
};

TEST_F(ExamSessionScreenTest, AFailedSubmissionKeepsTheAnswersItCarried) {
    // With a single item the first question is also the last, so "Submit" is there without
    // pressing "Next".
    addExam({{QStringLiteral("time_limit"), 30}}, {1});
    // Registered before open() so that the screen picks it up. It works over the same store as the
    // fixture's repository, so storedAnswer() still reads what it saved.
    sl.replaceSingleton<ExamSessionRepository>(std::make_shared<RefusingFinalisation>(db->store, db->outbox));
    open();
    type(QStringLiteral("keep me"));
    press(QStringLiteral("Submit"));
    press(QStringLiteral("Submit"), waitForDialog());
    settle();
    EXPECT_EQ(notice(), QStringLiteral("The disk is full."));
    EXPECT_TRUE(field()->isEnabled()) << "answer entry opens again";
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("Submit"))->isEnabled());
    // No time has passed since the typing, so this text was written by the submission path and not
    // by the autosave wait.
    EXPECT_EQ(storedAnswer(1).toString(), QStringLiteral("keep me"));
}

TEST_F(ExamSessionScreenTest, TheFifteenMinuteNoticeAndTheToneOfTheCountdown) {
    addExam({{QStringLiteral("time_limit"), 20}});
    open();
    EXPECT_EQ(timer()->toolTip(), QStringLiteral("Time remaining"));
    // The stored start lies about 3 s before the opening, so about 14:56 of the 20 minutes are
    // left here and about 04:56 after the next ten minutes: just below the 15 and 5 minute limits.
    elapse(5min + 1s);
    EXPECT_EQ(notice(), QStringLiteral("15 minutes remaining."));
    EXPECT_EQ(timer()->toolTip(), QStringLiteral("15 minutes or less remaining"));
    EXPECT_GE(attemptValue("minutes_used").toInt(), 5) << "minutes used follow the countdown";
    elapse(10min);
    EXPECT_EQ(timer()->toolTip(), QStringLiteral("5 minutes or less remaining"));
    EXPECT_EQ(clock->pendingTimers(), 1) << "one countdown timer, no debounce waiting";
}

TEST_F(ExamSessionScreenTest, BadStoredDataOpensAndBehaves) {
    db->addExam(42, 7, {{QStringLiteral("term"), QStringLiteral("  ")},
                        {QStringLiteral("end_date_time"), QStringLiteral("someday")}});
    // 17 characters repeated 20000 times, 340000 in all, far more than the description box can
    // show at once.
    const QString longDescription = QStringLiteral("A long question. ").repeated(20000);
    db->execute(QStringLiteral("INSERT INTO exam_items (id, exam_id, description, points) VALUES "
                            "(1, 42, NULL, NULL), (2, 42, '   ', -3), (3, 42, ?, 1)"),
             {longDescription});
    // The session is first opened through the repository alone, because the answer and attempt
    // rows spoiled below exist only once there is an attempt. The screen then reopens it.
    sync(db->repo->openSession(startRequest()));
    const QString stored = QStringLiteral("x").repeated(50000);
    db->execute(QStringLiteral("UPDATE responses_log SET responses = ? WHERE exam_item_id = 1"), {stored});
    db->execute(QStringLiteral("UPDATE exam_attempts SET started_at = 'not a time'"));

    // Reopened without minutes and with no readable times: untimed on this screen, not a failure.
    open(reopenRequest(0));
    EXPECT_TRUE(isShown(QStringLiteral("Exam 42")));
    EXPECT_EQ(timer()->text(), QStringLiteral("Not timed"));
    EXPECT_EQ(timer()->toolTip(), QStringLiteral("Untimed exam"));
    EXPECT_EQ(clock->pendingTimers(), 0);
    for (int number = 1; number <= 3; ++number) {
        press(QStringLiteral("Q%1").arg(number));
        const qint64 id = order().at(number - 1);
        auto *entry = find<QuestionListEntry>(QStringLiteral("Q%1").arg(number));
        // A missing value counts as 0 points, a negative one is shown as it is, and only exactly 1
        // takes the singular.
        const QString points = id == 1 ? QStringLiteral("0 points") : id == 2 ? QStringLiteral("-3 points")
                                                                               : QStringLiteral("1 point");
        EXPECT_TRUE(entry->accessibleDescription().startsWith(points)) << entry->accessibleDescription().toStdString();
        auto *description = find<QPlainTextEdit>(QStringLiteral("Question description"));
        if (id == 3) {
            EXPECT_GT(description->verticalScrollBar()->maximum(), 0) << "a long description scrolls";
            description->setFocus();
            QTest::keyClick(description, Qt::Key_PageDown);
            EXPECT_GT(description->verticalScrollBar()->value(), 0) << "and scrolls from the keyboard";
            continue;
        }
        EXPECT_EQ(description->toPlainText(), QStringLiteral("No question description available."));
        if (id == 1) {
            EXPECT_EQ(field()->toPlainText(), stored);
            field()->moveCursor(QTextCursor::End);
            type(QStringLiteral("y"));
            // 50000 loaded characters plus the typed one: neither loading nor typing cuts a long
            // answer short.
            EXPECT_EQ(field()->toPlainText().size(), 50001);
        }
    }
    EXPECT_TRUE(isShown(QStringLiteral("1/3")));
}

TEST_F(ExamSessionScreenTest, ADeadlinePastAtOpeningExpiresAtTheFirstTick) {
    addExam({{QStringLiteral("time_limit"), 30}, {QStringLiteral("end_date_time"), QStringLiteral("2001-01-01 09:00:00")}});
    // The end date wins over the 30 minute limit because it comes earlier. No elapse() follows, so
    // the first tick has to come with the opening itself and not a second later.
    open();
    ModalDialog *dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Time Ran Out"));
    EXPECT_EQ(attemptValue("exam_status_id").toInt(), 1);
    EXPECT_FALSE(field()->isEnabled());
    EXPECT_EQ(clock->pendingTimers(), 0) << "no countdown left running";
}

// The system clock set back or forward during an attempt (a student's change, an NTP
// correction): the countdown, the minutes used and the stamps of the answers go on counting the
// time that passed, and a jump of more than a minute is logged once.
TEST_F(ExamSessionScreenTest, AWallClockJumpNeitherAddsNorRemovesTime) {
    addExam({{QStringLiteral("time_limit"), 60}});
    const DateTime openedAt = clock->now();
    open();
    const DateTime deadline = *ExamListItemModel::tryParseDateTime(attemptValue("started_at").toString()) + 60min;
    std::chrono::microseconds passed{0};
    // Adds up only the time that really passes. Jumps are left out of the sum, so openedAt +
    // passed is where the clock would stand had nobody touched it, and the expected countdown is
    // worked out from that.
    const auto pass = [&](std::chrono::microseconds by) {
        elapse(by);
        passed += by;
    };
    type(QStringLiteral("before"));
    pass(10min);
    LogCapture logs;
    struct Case {
        const char *name;
        std::chrono::seconds jump;
        int logged;  // clock lines in the log so far
    };
    // The jumps add up from case to case, and so do the logged lines: the third case stays at 2
    // because a shift of 59 s is below the one minute limit.
    const Case cases[] = {
        {"set back half an hour", -30min, 1},
        {"set forward two hours", 2h, 2},
        {"moved by less than a minute", 59s, 2},
    };
    QString typed = QStringLiteral("before");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clock->jump(c.jump);
        type(QStringLiteral(" x"));
        typed += QStringLiteral(" x");
        pass(1s);
        EXPECT_EQ(timer()->text(), formatRemaining(deadline - (openedAt + passed)));
        EXPECT_TRUE(field()->isEnabled());
        EXPECT_EQ(storedAnswer(order().at(0)).toString(), typed) << "an edit after the jump replaces the one before";
        EXPECT_TRUE(status().startsWith(QStringLiteral("Saved locally at "))) << status().toStdString();
        // After the last case 10 min 3 s have passed, plus the few seconds by which the stored
        // start is earlier. Counting the two hour jump as exam time would go far beyond 11.
        EXPECT_LE(attemptValue("minutes_used").toInt(), 11);
        EXPECT_EQ(logs.messages(QStringLiteral("veltra.exam")).filter(QStringLiteral("system clock")).size(), c.logged);
    }
    const QStringList lines = logs.messages(QStringLiteral("veltra.exam"));
    EXPECT_TRUE(lines.filter(QStringLiteral("set back by 1800 s")).size() == 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("set forward by 7200 s")).size() == 1) << lines.join(u'\n').toStdString();
}

// Across a restart only the wall clock is known. An answer saved before the clock was set back
// carries a later stamp than what the student types after the restart; the new text still wins.
TEST_F(ExamSessionScreenTest, AfterARestartWithTheClockSetBackNewTypingIsSaved) {
    addExam({{QStringLiteral("time_limit"), 60}}, {1});
    open();
    type(QStringLiteral("first"));
    elapse(1s);
    closeScreen();
    // Moved while no screen is open, so no running session can notice the jump. The reopened one
    // starts with a clock about half an hour behind the stamp of "first".
    clock->jump(-30min);
    open(reopenRequest(30));
    field()->moveCursor(QTextCursor::End);
    type(QStringLiteral(" second"));
    elapse(1s);
    EXPECT_EQ(storedAnswer(1).toString(), QStringLiteral("first second"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Saved locally at "))) << status().toStdString();
    // A second edit after the restart: its stamp has to beat that of the save just made, which had
    // itself replaced a later looking one.
    type(QStringLiteral("!"));
    elapse(1s);
    EXPECT_EQ(storedAnswer(1).toString(), QStringLiteral("first second!"));
}

// The disk fills up while the student types: the text stays on the screen and is tried again by
// itself until it is written, without another key; a submission waits for space the same way.
TEST_F(ExamSessionScreenTest, AFullDiskKeepsTheAnswerAndWritesItOnceThereIsSpace) {
    FullDisk disk;  // before the file is opened
    // Replaces the database that SetUp() opened before the disk was limited; with that one the
    // full disk would not be felt.
    useDatabase(std::make_unique<ExamDb>(envFor(server.baseUrl())));
    addExam({{QStringLiteral("time_limit"), 30}}, {1});
    open();
    LogCapture logs;
    disk.setFull(true);
    type(QStringLiteral("kept"));
    elapse(1s);
    EXPECT_EQ(status(), QStringLiteral("Unable to save this answer locally."));
    // Taken after the first failed save, so a higher count later can only come from the retries;
    // no key is pressed in between.
    const int refused = disk.refusedWrites();
    elapse(SessionAutosave::retryAfter);
    elapse(SessionAutosave::retryAfter);
    EXPECT_GT(disk.refusedWrites(), refused) << "tried again without a key";
    EXPECT_EQ(status(), QStringLiteral("Unable to save this answer locally."));
    const QStringList failures = logs.messages(QStringLiteral("veltra.exam")).filter(QStringLiteral("Saving an answer"));
    ASSERT_EQ(failures.size(), 1) << "the cause once, not at every try";
    EXPECT_TRUE(failures.front().contains(QStringLiteral("database or disk is full"))) << failures.front().toStdString();

    disk.setFull(false);
    elapse(SessionAutosave::retryAfter);
    EXPECT_EQ(storedAnswer(1).toString(), QStringLiteral("kept"));
    EXPECT_TRUE(status().startsWith(QStringLiteral("Saved locally at "))) << status().toStdString();

    disk.setFull(true);
    type(QStringLiteral(" and more"));
    press(QStringLiteral("Submit"));
    press(QStringLiteral("Submit"), waitForDialog());
    settle();
    EXPECT_EQ(notice(), QStringLiteral("Unable to finalize this exam locally. Please try again."));
    EXPECT_EQ(attemptValue("exam_status_id").toInt(), 0) << "the attempt stays active";
    // The refused submission leaves nothing half done: no entry waits in the outbox, the attempt
    // is still active and nothing has reached the server.
    EXPECT_EQ(db->count(QStringLiteral("submission_outbox")), 0);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(field()->isEnabled());

    disk.setFull(false);
    press(QStringLiteral("Submit"));
    press(QStringLiteral("Submit"), waitForDialog());
    ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
    settle();
    ModalDialog *result = waitForDialog();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title(), QStringLiteral("Submitted"));
    // The added words were typed while the disk was full and no time has passed since, so this
    // submission carries them from the screen.
    EXPECT_TRUE(server.requests.first().body.contains("\"responses\":\"kept and more\""));
}

TEST_F(ExamSessionScreenTest, LayoutFollowsTheWidth) {
    addExam({{QStringLiteral("time_limit"), 30}});
    open();
    struct Case {
        int width;
        bool pillsBesideTitle;
        bool listOnTheLeft;
        bool statusBesideButtons;
    } cases[] = {{1280, true, true, true}, {900, false, true, true}, {800, false, false, true}, {600, false, false, false}};
    for (const Case &c : cases) {
        resizeWindow(c.width, 800);
        settle();
        const QWidget *title = find<QWidget>(QStringLiteral("Cell Biology Quiz"));
        const QWidget *pill = timer();
        // The widgets compared have different parents, so their positions are first mapped to
        // window coordinates.
        const QRect titleRect(title->mapTo(window(), QPoint()), title->size());
        const QRect pillRect(pill->mapTo(window(), QPoint()), pill->size());
        // A pill whose top lies above the title's bottom edge shares its row; otherwise it has
        // wrapped to a row below.
        EXPECT_EQ(pillRect.top() < titleRect.bottom(), c.pillsBesideTitle) << c.width;
        if (c.pillsBesideTitle) EXPECT_GT(pillRect.left(), titleRect.left() + 300) << "right-aligned";
        else EXPECT_LT(pillRect.left(), titleRect.left() + 20) << "starting at the left";

        const QWidget *list = window()->findChild<QuestionList *>();
        const QWidget *editor = window()->findChild<QuestionEditor *>();
        const QPoint listAt = list->mapTo(window(), QPoint());
        const QPoint editorAt = editor->mapTo(window(), QPoint());
        EXPECT_EQ(listAt.x() < editorAt.x(), c.listOnTheLeft) << c.width;
        // On the left the list keeps a fixed width of 188, on top a fixed height of 118; the other
        // dimension follows the window and is not checked.
        EXPECT_EQ(c.listOnTheLeft ? list->width() : list->height(), c.listOnTheLeft ? 188 : 118) << c.width;

        const QWidget *statusLine = window()->findChild<AnswerStatusLabel *>();
        const QWidget *previous = find<QWidget>(QStringLiteral("Previous"));
        const int statusY = statusLine->mapTo(window(), QPoint()).y();
        const int buttonY = previous->mapTo(window(), QPoint()).y();
        EXPECT_EQ(statusY + statusLine->height() > buttonY, c.statusBesideButtons) << c.width;
    }
}

}  // namespace
