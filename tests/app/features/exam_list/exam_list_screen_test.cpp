#include "app/features/exam_session/exam_session_fixture.h"
#include "core/di/injection_container.h"
#include "core/services/database_sync_service.h"
#include "core/widgets/card.h"
#include "core/widgets/modal_dialog.h"
#include "features/class_list/model/class_list_repository.h"
#include "features/exam_list/view/exam_list_screen.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "support/screen_test.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QCoroTimer>
#include <QTimer>

namespace veltra::test {
namespace {

// Wall time at an offset from now, in whole seconds; a negative offset lies in the past. The
// exams' dates are relative, so the tests do not depend on the day they run.
QString localText(std::chrono::seconds fromNow) {
    return toQDateTime(nowDateTime() + fromNow).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Holds awaiting coroutines until release().
class Gate {
public:
    // Single shot, so the timer is idle again after a release and the next pass() waits anew.
    Gate() { timer_.setSingleShot(true); }
    // Resumes the caller when the timer fires. The hour only keeps the timer running until
    // release() restarts it with 0. A second caller joins the running timer, since a restart here
    // would put off a release already under way.
    QCoro::Task<> pass() {
        if (!timer_.isActive()) timer_.start(std::chrono::hours(1));
        co_await timer_;
    }
    // The timer fires from the event loop, not inside this call, so a test has to let events run
    // before it looks for the effect. With nobody waiting, the release is spent once the timer has
    // fired, and a later pass() holds again.
    void release() { timer_.start(0); }

private:
    QTimer timer_;
};

class HeldSync : public DatabaseSyncService {
public:
    // The base gets null for both arguments, so the overrides answer on their own and do not call
    // it.
    HeldSync() : DatabaseSyncService(nullptr, nullptr) {}
    Gate gate;
    // Read only after the gate, so a test can still set it while a run is held.
    bool fail = false;
    // Counts runs as they begin, so a click that must not start another one can be checked even
    // though it leaves no other trace.
    int runs = 0;
    std::function<void()> onRun;  // what the server's data does to the local copy

    QCoro::Task<DatabaseSyncResult> syncServerData(ProgressCallback) override {
        ++runs;
        co_await gate.pass();
        if (fail) throw DatabaseSyncException(QStringLiteral("connection refused"));
        // Changes the local copy before the result is returned, so the reload that follows the run
        // finds the new rows.
        if (onRun) onRun();
        DatabaseSyncResult result;
        // 12 + 30 make the 42 records named in the notice.
        result.rowsByTable = {{QStringLiteral("exams"), 12}, {QStringLiteral("users"), 30}};
        co_return result;
    }
    QCoro::Task<bool> hasPreviousSync() override { co_return true; }
};

// A resubmission that waits for the test, then records the attempt as accepted.
class HeldResubmission : public ExamSessionRepository {
public:
    // Keeps a reference to db, which therefore has to outlive this object.
    HeldResubmission(ExamDb &db) : ExamSessionRepository(db.store, db.outbox), db_(db) {}
    Gate gate;
    QCoro::Task<ExamSubmissionResult> retryPendingSubmission(qint64 classlistId, qint64 examId, qint64 userId) override {
        co_await gate.pass();
        // The page shows the outcome from the database, so the attempt has to be marked as sent
        // there and not only in the result.
        db_.execute(QStringLiteral("UPDATE exam_attempts SET transmission_status_id = 1 WHERE user_id = ? AND "
                                "classlist_id = ? AND exam_id = ?"),
                 {userId, classlistId, examId});
        co_return ExamSubmissionResult{ExamSubmissionOutcome::submitted, QString()};
    }

private:
    ExamDb &db_;
};

// The class lists, read once the test releases them.
class HeldClassLists : public ClassListRepository {
public:
    using ClassListRepository::ClassListRepository;
    Gate gate;
    // Set before the wait, it tells the test that the page has begun its check; done follows once
    // the lists have been read.
    bool held = false;
    bool done = false;
    QCoro::Task<QList<ClassListEnrollmentModel>> getStudentClassLists(qint64 studentId) override {
        held = true;
        co_await gate.pass();
        auto reading = ClassListRepository::getStudentClassLists(studentId);
        QList<ClassListEnrollmentModel> lists = co_await std::move(reading);
        done = true;
        co_return lists;
    }
};

class FailingExamList : public ExamListRepository {
public:
    using ExamListRepository::ExamListRepository;
    QCoro::Task<std::vector<ExamListItemModel>> getClassExams(qint64, qint64) override {
        // The co_return after this is never reached, but it makes the function a coroutine. The
        // exception is therefore kept in the task and surfaces where the caller awaits it, not at
        // the call.
        throw std::runtime_error("disk I/O error");
        co_return {};
    }
};

// Attempts are stored under the user id and enrolments under the student id. The two values
// differ, so mixing them up finds no rows.
constexpr qint64 kUser = 5;
constexpr qint64 kStudent = 501;
constexpr qint64 kClass = 7;

class ExamListScreenTest : public ScreenTest {
protected:
    // The services have to be in the container before open() builds the page. The members keep the
    // derived types, through which the tests reach the gates and switches.
    void SetUp() override {
        ScreenTest::SetUp();
        db = std::make_unique<ExamDb>();
        sl.replaceSingleton<LocalDatabase>(db->database);
        sync = std::make_shared<HeldSync>();
        sl.replaceSingleton<DatabaseSyncService>(sync);
        resubmission = std::make_shared<HeldResubmission>(*db);
        sl.replaceSingleton<ExamSessionRepository>(std::static_pointer_cast<ExamSessionRepository>(resubmission));
        db->execute(QStringLiteral("INSERT INTO class_list (id, name, code) VALUES (?, ?, ?)"),
                 {kClass, QStringLiteral("Algebra"), QStringLiteral("MATH-7")});
        db->execute(QStringLiteral("INSERT INTO class_list_students (id, class_list_id, student_id) VALUES (1, ?, ?)"),
                 {kClass, kStudent});
    }
    // The base teardown goes first. Then resubmission, which refers to *db, is let go ahead of the
    // database.
    void TearDown() override {
        ScreenTest::TearDown();
        resubmission.reset();
        db.reset();
    }

    static UserModel user() {
        return UserModel(kUser, QStringLiteral("U-5"), QStringLiteral("ada"),
                         StudentModel(kStudent, std::nullopt, std::nullopt, QStringLiteral("Ada"), std::nullopt,
                                      QStringLiteral("Lovelace"), std::nullopt));
    }
    // Reads the enrolment through the repository, as inserted by SetUp(). test::sync has to be
    // qualified because the member sync hides it. If no row is found, value(0) gives a
    // default-built model and does not read past the list.
    ClassListEnrollmentModel enrollment() {
        ClassListRepository repository(db->database);
        return test::sync(repository.getStudentClassLists(kStudent)).value(0);
    }

    // An exam of the class with three questions; fields override the defaults.
    void exam(qint64 id, const QString &term, QVariantMap fields = {}) {
        fields.insert(QStringLiteral("term"), term);
        // By default the exam began an hour ago and runs for two more. A null passed in counts as
        // present and is kept, which is how a test gets an exam without a start.
        for (const auto &[key, value] : {std::pair{"start_date_time", localText(-std::chrono::hours(1))},
                                         std::pair{"end_date_time", localText(std::chrono::hours(2))}})
            if (!fields.contains(QLatin1String(key))) fields.insert(QLatin1String(key), value);
        // Passwords follow the id, such as start1 and reopen5, and are stored as plain text. A
        // test can replace the start password, but the reopen password is always set here.
        if (!fields.contains(QStringLiteral("exam_password"))) fields.insert(QStringLiteral("exam_password"), QStringLiteral("start%1").arg(id));
        fields.insert(QStringLiteral("reopen_password"), QStringLiteral("reopen%1").arg(id));
        db->addExam(id, kClass, fields);
        db->addItems(id, {id * 100 + 1, id * 100 + 2, id * 100 + 3});
    }
    // The 12 minutes used are the same for each attempt and come back in the chip "Used: 12 min".
    // A reopenMinutes above 0 marks the attempt as reopened before.
    void attempt(qint64 examId, int examStatus, int transmission, int reopenMinutes = 0) {
        db->execute(QStringLiteral("INSERT INTO exam_attempts (user_id, classlist_id, exam_id, exam_status_id, "
                                "transmission_status_id, minutes_used, reopen_minutes) VALUES (?, ?, ?, ?, ?, 12, ?)"),
                 {kUser, kClass, examId, examStatus, transmission, reopenMinutes});
    }
    // One exam in each availability.
    void addEveryAvailability() {
        // Exams 1 to 4 have no attempt and differ in dates and server status. Exams 5 to 8 have
        // one: left open, finished but unsent, sent with the exam closed by the server, and sent
        // with the exam still open to a reopen. Several tests rely on these ids, titles and dates.
        exam(1, QStringLiteral("Midterm exam"), {{"time_limit", 60}});
        exam(2, QStringLiteral("Algebra quiz"), {{"start_date_time", localText(std::chrono::hours(24))}});
        exam(3, QStringLiteral("Final exam"), {{"start_date_time", localText(-std::chrono::hours(48))},
                                               {"end_date_time", localText(-std::chrono::hours(24))}});
        exam(4, QStringLiteral("Closed exam"), {{"exam_status_id", 1}});
        exam(5, QStringLiteral("Biology test"), {{"time_limit_extension", 10}, {"extension_password", "extend5"}});
        attempt(5, 0, 0);
        exam(6, QStringLiteral("Chemistry test"));
        attempt(6, 1, 0);
        exam(7, QStringLiteral("History test"), {{"exam_status_id", 1}});
        attempt(7, 1, 1);
        exam(8, QStringLiteral("Poetry test"), {{"start_date_time", QVariant()}});
        attempt(8, 1, 1);
    }

    // The exam list as the top page above a stand-in class list, loaded.
    ExamListScreen *open(QSize size = QSize(1280, 800)) {
        // The home widget is depth 1 and the list depth 2, the numbers the navigator checks build
        // on.
        showHome(new QWidget, size);
        screen = new ExamListScreen(user(), enrollment());
        navigator()->push(screen);
        EXPECT_TRUE(waitUntilIdle());
        return screen;
    }
    Card *card(const QString &name) { return find<Card>(name); }
    // The titles of the cards on show, top to bottom and left to right.
    QStringList cardsInOrder() {
        QList<Card *> cards;
        for (Card *c : screen->findChildren<Card *>())
            if (c->isVisible()) cards << c;
        // Rows first, then columns. The positions are relative to the parent widget, so the
        // comparison holds only for cards that share one.
        std::sort(cards.begin(), cards.end(), [](Card *a, Card *b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        QStringList names;
        // Cuts off the availability: "Midterm exam, Available" becomes "Midterm exam". A title
        // that itself contains a comma and a space would be cut short.
        for (Card *c : cards) names << accessibleName(c).section(QStringLiteral(", "), 0, 0);
        return names;
    }
    // Adds to what the field already holds; clear it first to replace the text.
    void type(QWidget *field, const QString &text) {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    bool dialogOpen() const { return QApplication::activeModalWidget() != nullptr; }

    std::unique_ptr<ExamDb> db;
    std::shared_ptr<HeldSync> sync;
    std::shared_ptr<HeldResubmission> resubmission;
    // Turns null when the page is deleted, which is how the tests see that it is gone.
    QPointer<ExamListScreen> screen;
};

TEST_F(ExamListScreenTest, MessageViews) {
    // No exams: the message, no filter bar, and the header still synchronises.
    open();
    EXPECT_TRUE(isShown(QStringLiteral("No exams found")));
    EXPECT_TRUE(isShown(QStringLiteral("This class does not have any synced exams yet.")));
    EXPECT_FALSE(isShown(QStringLiteral("Search exam term")));
    EXPECT_TRUE(isShown(QStringLiteral("MATH-7 | Algebra | Ada Lovelace")));

    // A search that matches nothing, and its "Clear", which resets the sort too.
    exam(1, QStringLiteral("Algebra"));
    exam(2, QStringLiteral("Zoology"), {{"start_date_time", localText(-std::chrono::hours(2))}});
    // Both exams are in the database by now; the page picks them up in the reload after the run.
    click(find<QAbstractButton>(QStringLiteral("Sync exam list")));
    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("Search exam term")); }));
    EXPECT_EQ(notice(), QStringLiteral("Database synced. 42 records updated."));
    // Zoology began an hour before Algebra, so the default order by schedule puts it first.
    // Sorting by term swaps the two, which makes the reset by "Clear" visible further down.
    EXPECT_EQ(cardsInOrder(), (QStringList{"Zoology", "Algebra"}));
    click(find<QAbstractButton>(QStringLiteral("Sort exams")));
    ASSERT_TRUE(chooseMenuEntry(QStringLiteral("Sort by term")));
    EXPECT_EQ(cardsInOrder(), (QStringList{"Algebra", "Zoology"}));
    type(find<QLineEdit>(QStringLiteral("Search exam term")), QStringLiteral("zzz"));
    EXPECT_TRUE(isShown(QStringLiteral("No matching exams")));
    EXPECT_TRUE(isShown(QStringLiteral("Adjust the search text or status filter.")));
    EXPECT_TRUE(isShown(QStringLiteral("0 of 2")));
    click(find<QAbstractButton>(QStringLiteral("Clear")));
    EXPECT_TRUE(isShown(QStringLiteral("2 of 2")));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Search exam term"))->text(), QString());
    EXPECT_EQ(cardsInOrder(), (QStringList{"Zoology", "Algebra"}));
    EXPECT_FALSE(isShown(QStringLiteral("Clear filters")));
}

TEST_F(ExamListScreenTest, FailureRetriesWithASync) {
    // Replaced before open(), so that the first load fails as well as the one after the
    // synchronisation.
    sl.replaceSingleton<ExamListRepository>(std::make_shared<FailingExamList>(db->database));
    open();
    EXPECT_TRUE(isShown(QStringLiteral("Exam list unavailable")));
    EXPECT_TRUE(isShown(QStringLiteral("Unable to load exam list.")));
    click(find<QAbstractButton>(QStringLiteral("Retry")));
    // The label changes while the run lasts, so the button is looked up by its new text; the same
    // goes for the button in the header.
    auto *retry = find<QAbstractButton>(QStringLiteral("Syncing..."));
    ASSERT_NE(retry, nullptr);
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("Syncing exam list"))->isEnabled());
    sync->gate.release();
    // The sync and the reload after it are no state machine: wait for their outcome itself.
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Database synced. 42 records updated."); }));
    EXPECT_EQ(sync->runs, 1);
    // The synchronisation worked, but the reload failed again, so the page goes back to offering a
    // retry.
    ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("Retry")); }));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("Retry"))->isEnabled());
}

TEST_F(ExamListScreenTest, FilterAndSortTable) {
    addEveryAvailability();
    open();
    struct Case {
        const char *what;
        QString search;
        QString filter;
        QString sort;
        QStringList titles;
        QString count;
    };
    // The Closed filter takes exams 3, 4, 5 and 8 but not 7, which is submitted. By schedule, exam
    // 3 began 48 h ago, exams 1, 4, 5, 6 and 7 an hour ago, exam 2 begins in 24 h and exam 8 has
    // no start. The five middle starts are equal, or later in the order of their ids if the clock
    // moved on while they were added, so the expected order holds either way.
    const Case cases[] = {
        {"closed takes ended, closed and both reopens", "", "Closed", "Sort by term",
         {"Biology test", "Closed exam", "Final exam", "Poetry test"}, "4 of 8"},
        {"pending only", "", "Pending", "Sort by term", {"Chemistry test"}, "1 of 8"},
        {"search, trimmed and case-insensitive", "  TEST ", "All", "Sort by term",
         {"Biology test", "Chemistry test", "History test", "Poetry test"}, "4 of 8"},
        {"schedule: the exam without start last", "", "All", "Sort by schedule",
         {"Final exam", "Midterm exam", "Closed exam", "Biology test", "Chemistry test", "History test", "Algebra quiz",
          "Poetry test"},
         "8 of 8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *search = find<QLineEdit>(QStringLiteral("Search exam term"));
        // A case starts from the page as the one before left it, so search, filter and sort are
        // all set anew; type() alone would add to the old text.
        search->clear();
        type(search, c.search);
        click(find<QAbstractButton>(c.filter));
        click(find<QAbstractButton>(QStringLiteral("Sort exams")));
        ASSERT_TRUE(chooseMenuEntry(c.sort));
        EXPECT_EQ(cardsInOrder(), c.titles);
        EXPECT_TRUE(isShown(c.count));
        // Only a search with more than blanks, or a filter other than All, offers the reset. The
        // sort does not count.
        EXPECT_EQ(isShown(QStringLiteral("Clear filters")), !c.search.trimmed().isEmpty() || c.filter != "All");
    }
}

TEST_F(ExamListScreenTest, CardsPerAvailability) {
    addEveryAvailability();
    open(QSize(1280, 2000));
    struct Case {
        QString name;       // what a screen reader says of the card
        QString action;     // the action button
        bool enabled;
        bool reactsToPress; // a press on the card itself opens something
        QString summary;
        bool extend;
    };
    const Case cases[] = {
        {"Midterm exam, Available", "Start", true, true, "Not started", false},
        {"Algebra quiz, Upcoming", "Start", false, false, "Not started", false},
        {"Final exam, Ended", "Reopen", true, false, "Not started", false},
        {"Closed exam, Closed", "Reopen", true, false, "Not started", false},
        {"Biology test, Reopen required", "Reopen", true, true, "Reopen required", true},
        {"Chemistry test, Pending submission", "Resubmit", true, true, "Saved locally", false},
        {"History test, Submitted", "Submitted", false, false, "Submitted", false},
        {"Poetry test, Reopen available", "Reopen", true, true, "Reopen available", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Card *card = find<Card>(c.name);
        ASSERT_NE(card, nullptr);
        // Reachable with Tab even when a press on it does nothing.
        EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);
        EXPECT_EQ(card->isActivatable(), c.reactsToPress);
        auto *action = find<QAbstractButton>(c.action, card);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isEnabled(), c.enabled);
        EXPECT_TRUE(isShown(c.summary, card));
        EXPECT_EQ(isShown(QStringLiteral("Extend"), card), c.extend);
        // Each fact is read once, from the description: inside the card only buttons are read.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(card);
        for (int i = 0; i < iface->childCount(); ++i)
            EXPECT_EQ(iface->child(i)->role(), QAccessible::Button) << iface->child(i)->text(QAccessible::Name).toStdString();
    }
    Card *midterm = card(QStringLiteral("Midterm exam, Available"));
    for (const QString chip : {"Items: 3", "Points: 6", "Limit: 60 min"})
        EXPECT_TRUE(isShown(chip, midterm)) << chip.toStdString();
    EXPECT_FALSE(isShown(QStringLiteral("Used: Not set"), midterm));
    Card *biology = card(QStringLiteral("Biology test, Reopen required"));
    EXPECT_TRUE(isShown(QStringLiteral("Used: 12 min"), biology));
    // A screen reader hears the card as one item: what it shows besides, in the order shown.
    const auto expectDescribed = [](Card *card, const QString &afterSchedule) {
        const QString description = card->accessibleDescription();
        EXPECT_TRUE(description.startsWith(QStringLiteral("Schedule: "))) << description.toStdString();
        EXPECT_TRUE(description.endsWith(afterSchedule)) << description.toStdString();
    };
    expectDescribed(midterm, QStringLiteral(", Items: 3, Points: 6, Limit: 60 min, Not started"));
    expectDescribed(biology, QStringLiteral(", Items: 3, Points: 6, Limit: Not set, Used: 12 min, Reopen required"));

    // A closed exam does not react to a press; its "Reopen" button opens the reopen dialog.
    click(card(QStringLiteral("Closed exam, Closed")));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(dialogOpen());
    click(find<QAbstractButton>(QStringLiteral("Reopen"), card(QStringLiteral("Closed exam, Closed"))));
    ModalDialog *dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Reopen: Closed exam"));
    click(find<QAbstractButton>(QStringLiteral("Go Back"), dialog));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(notice(), QString());
}

TEST_F(ExamListScreenTest, BadRowsShowTheFallbacks) {
    // Neither date can be read, as there is no 30 February, so the exam has no bounds and counts
    // as available. A negative limit is treated like a missing one.
    db->addExam(9, kClass, {{"term", QVariant()}, {"start_date_time", "tomorrow"}, {"end_date_time", "2026-02-30 10:00"},
                            {"time_limit", -5}});
    // Far beyond 32 bits but within qint64, so the points must stay 64-bit all the way from the
    // database to the chip.
    db->execute(QStringLiteral("INSERT INTO exam_items (id, exam_id, description, points) VALUES (901, 9, 'Q', ?)"),
             {qint64(4000000000000000000)});
    // The limit "12a" must not be read as 12, and the blank term falls back to the id.
    db->addExam(10, kClass, {{"term", "   "}, {"time_limit", "12a"}});
    open();
    Card *nine = card(QStringLiteral("Exam 9, Available"));
    ASSERT_NE(nine, nullptr);
    for (const QString chip : {"Schedule: Schedule not set", "Items: 1", "Points: 4000000000000000000", "Limit: Not set"})
        EXPECT_TRUE(isShown(chip, nine)) << chip.toStdString();
    Card *ten = card(QStringLiteral("Exam 10, Available"));
    ASSERT_NE(ten, nullptr);
    EXPECT_TRUE(isShown(QStringLiteral("Limit: Not set"), ten));
}

TEST_F(ExamListScreenTest, KeyboardAloneStartsAnExamAndTheReturnReloads) {
    exam(1, QStringLiteral("Midterm exam"), {{"time_limit", 60}});
    exam(2, QStringLiteral("Quiz"));
    open();
    auto *search = find<QLineEdit>(QStringLiteral("Search exam term"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("mid"));
    EXPECT_TRUE(isShown(QStringLiteral("1 of 2")));
    Card *card = find<Card>(QStringLiteral("Midterm exam, Available"));
    // The focus is looked up anew at each step because Tab moves it. The bound of 30 ends the loop
    // when the card cannot be reached, and the assertion below then fails.
    for (int i = 0; i < 30 && QApplication::focusWidget() != card; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card);
    QTest::keyClick(card, Qt::Key_Space);
    ModalDialog *dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The keys below go to whatever widget has the focus, so typing has to wait until a text field
    // has it.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("start1"));
    // Moves from the password on to the permit number, where 007 is read as 7.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("007"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ExamSessionScreen *>(navigator()->top()) != nullptr; }));
    // The request joins what the user and the enrolment supply, the ids and names, with what the
    // dialog and the grant supply, the mode, the permit number and the minutes.
    const ExamSessionRequest request = static_cast<ExamSessionScreen *>(navigator()->top())->request();
    EXPECT_EQ(request.examId, 1);
    EXPECT_EQ(request.classlistId, kClass);
    EXPECT_EQ(request.userId, kUser);
    EXPECT_EQ(request.accessMode, ExamSessionAccessMode::start);
    EXPECT_EQ(request.permitNumber, 7);
    EXPECT_EQ(request.reopenMinutes, 0);
    EXPECT_EQ(request.classTitle, QStringLiteral("MATH-7"));
    EXPECT_EQ(request.classSubtitle, QStringLiteral("Algebra"));
    EXPECT_EQ(request.studentName, QStringLiteral("Ada Lovelace"));
    ASSERT_TRUE(waitUntilIdle());

    // The exam page opened the attempt; back on the list it shows, without a synchronisation.
    navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator()->top() == screen; }));
    ASSERT_TRUE(waitUntilIdle());
    // The start left an open attempt behind, so the availability has changed. The count of 0 runs
    // shows that only the local list was read again.
    EXPECT_TRUE(isShown(QStringLiteral("Midterm exam, Reopen required")));
    EXPECT_EQ(sync->runs, 0);
}

TEST_F(ExamListScreenTest, AGrantWhileAnotherExamIsOpenIsDropped) {
    exam(1, QStringLiteral("Midterm exam"));
    open();
    click(find<QAbstractButton>(QStringLiteral("Start")));
    ASSERT_NE(waitForDialog(), nullptr);
    auto *password = find<QLineEdit>(QStringLiteral("Exam password"));
    // Another exam page opened meanwhile.
    auto *other = new QWidget;
    // Covers the list while its dialog is still open and the password not yet submitted.
    navigator()->push(other);
    // The keys are sent to the field itself, wherever the focus is after the push.
    QTest::keyClicks(password, QStringLiteral("start1"));
    pressKey(password, Qt::Key_Return);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(navigator()->top(), other);
    // Home, list and the other page. An exam page opened by the grant would have made it 4.
    EXPECT_EQ(navigator()->depth(), 3);
    navigator()->pop();
    ASSERT_TRUE(waitUntilIdle());
}

TEST_F(ExamListScreenTest, RefusalsAreShownAndTheListStays) {
    exam(1, QStringLiteral("Midterm exam"));
    exam(5, QStringLiteral("Biology test"), {{"time_limit", 30}, {"time_limit_extension", 10}, {"extension_password", "extend5"}});
    attempt(5, 0, 0);
    open();
    // The card's own action from the keyboard (its Start or Reopen button is for the mouse), and
    // Extend, a control of its own.
    struct Case {
        // An empty button name stands for the card's own action, taken with the Return key.
        QString card, button, password, notice;
    };
    const Case cases[] = {
        {"Midterm exam, Available", "", "wrong", "Invalid exam password."},
        {"Biology test, Reopen required", "", "wrong", "Invalid reopen password."},
        {"Biology test, Reopen required", "Extend", "wrong", "Invalid extension password."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notice.toStdString());
        if (c.button.isEmpty()) {
            // The card is looked up each time it is needed, because the list redraws it and an
            // older pointer may no longer be valid.
            card(c.card)->setFocus();
            pressKey(card(c.card), Qt::Key_Return);
        } else {
            click(find<QAbstractButton>(c.button, card(c.card)));
        }
        // The card's state decides which password is asked for: exam 5 has an attempt left open,
        // so its own action is the reopen and not the start.
        ASSERT_NE(waitForDialog(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
        QTest::keyClicks(QApplication::focusWidget(), c.password);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return notice() == c.notice; }));
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(navigator()->top(), screen);
        EXPECT_TRUE(isShown(QStringLiteral("2 of 2")));
        // The redrawn card gives the keyboard focus back to where it came from.
        EXPECT_EQ(window()->focusWidget(),
                  c.button.isEmpty() ? static_cast<QWidget *>(card(c.card)) : find<QAbstractButton>(c.button, card(c.card)));
    }
    // The right extension password extends and re-enters the attempt.
    click(find<QAbstractButton>(QStringLiteral("Extend"), card(QStringLiteral("Biology test, Reopen required"))));
    ASSERT_NE(waitForDialog(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("extend5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ExamSessionScreen *>(navigator()->top()) != nullptr; }));
    const ExamSessionRequest request = static_cast<ExamSessionScreen *>(navigator()->top())->request();
    // An extension enters the attempt as a reopen with the exam's 10 extension minutes, and it
    // carries no permit number.
    EXPECT_EQ(request.accessMode, ExamSessionAccessMode::reopen);
    EXPECT_EQ(request.reopenMinutes, 10);
    EXPECT_EQ(request.permitNumber, std::nullopt);
    navigator()->pop();
    ASSERT_TRUE(waitUntilIdle());
}

TEST_F(ExamListScreenTest, ResubmissionShowsItsProgressAndOutcome) {
    // Ended, so once accepted it cannot be reopened either.
    exam(6, QStringLiteral("Chemistry test"), {{"start_date_time", localText(-std::chrono::hours(48))},
                                               {"end_date_time", localText(-std::chrono::hours(24))}});
    attempt(6, 1, 0);
    open();
    Card *pending = card(QStringLiteral("Chemistry test, Pending submission"));
    click(find<QAbstractButton>(QStringLiteral("Resubmit"), pending));
    // Shown right after the click, while the resubmission is still held at its gate.
    EXPECT_EQ(notice(), QStringLiteral("Submitting saved answers for Chemistry test..."));
    ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("Submitting...")); }));
    // The card may have been redrawn to show the progress, so it is found again.
    pending = card(QStringLiteral("Chemistry test, Pending submission"));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("Submitting..."), pending)->isEnabled());
    // While the run lasts neither the button nor the card itself may start another one.
    EXPECT_FALSE(pending->isActivatable());
    resubmission->gate.release();
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Chemistry test was submitted successfully."); }));
    ASSERT_TRUE(waitUntilIdle());
    // An accepted attempt on an exam that has not ended would read "Reopen available" here.
    EXPECT_TRUE(isShown(QStringLiteral("Chemistry test, Submitted")));
}

TEST_F(ExamListScreenTest, SyncOutcomes) {
    exam(1, QStringLiteral("Midterm exam"));
    open();
    // A failed run keeps the page and the list.
    sync->fail = true;
    click(find<QAbstractButton>(QStringLiteral("Sync exam list")));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("Syncing exam list"))->isEnabled());
    // A click during the run must do nothing; the count of runs further down is still 1.
    click(find<QAbstractButton>(QStringLiteral("Syncing exam list")));
    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Sync failed. Showing the last local exam list."); }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sync->runs, 1);
    EXPECT_EQ(navigator()->top(), screen);
    EXPECT_TRUE(isShown(QStringLiteral("Midterm exam, Available")));

    // A run that removed the enrolment closes the page; the class list below it is shown again.
    sync->fail = false;
    // Marks the enrolment as deleted just before the run reports success, so the page finds it
    // gone when it checks afterwards.
    sync->onRun = [this] {
        db->execute(QStringLiteral("UPDATE class_list_students SET deleted_at = '2026-01-01 00:00:00'"));
    };
    click(find<QAbstractButton>(QStringLiteral("Sync exam list")));
    // A dialog left open goes with the page.
    click(find<QAbstractButton>(QStringLiteral("Start")));
    ASSERT_NE(waitForDialog(), nullptr);
    sync->gate.release();
    // Waits until the page is deleted, not merely until it has left the navigator.
    ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_EQ(notice(), QStringLiteral("This class list is no longer available. Returning to class list."));
}

// A synchronisation's outcome is the exam list's to tell, while the exam list is on top.
TEST_F(ExamListScreenTest, ASyncEndingWhileThePageIsGoneOrCoveredShowsNothing) {
    exam(1, QStringLiteral("Midterm exam"));
    enum class Away { left, examOpen };
    for (const Away away : {Away::left, Away::examOpen}) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::string(away == Away::left ? "left" : "exam open") + (fails ? ", failed" : ""));
            open();
            sync->fail = fails;
            click(find<QAbstractButton>(QStringLiteral("Sync exam list")));
            if (away == Away::left) {
                click(find<QAbstractButton>(QStringLiteral("Back to classes")));
                flushDeletions();
                ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
            } else {
                navigator()->push(new QWidget);
                // The exam being sat after its one reopen: read by the list, it would count as
                // left for good.
                db->execute(QStringLiteral("DELETE FROM submission_outbox"));
                db->execute(QStringLiteral("DELETE FROM exam_attempts"));
                test::sync(db->repo->openSession(reopenRequest(20, 1)));
            }
            // The screen's synchronisation lets go of the service as it ends, and the screen
            // takes its outcome in the same call: once the service is let go, anything the
            // screen would show has been shown.
            const long running = sync.use_count();
            sync->gate.release();
            ASSERT_TRUE(waitUntil([&] { return sync.use_count() < running; }));
            ASSERT_TRUE(waitUntilIdle());
            EXPECT_EQ(notice(), QString());
            if (away == Away::examOpen) {
                EXPECT_EQ(navigator()->depth(), 3) << "the exam stays open";
                EXPECT_EQ(db->attemptRow(kUser, kClass, 1).value("exam_status_id").toInt(), 0)
                    << "the list is not read behind the exam";
                EXPECT_EQ(db->count(tables::submissionOutbox), 0);
                navigator()->pop();
                ASSERT_TRUE(waitUntilIdle());
            }
            if (away == Away::examOpen && !fails) {
                // With the list on top again, its next read meets the attempt still open after
                // its one reopen, and queues it to be sent.
                click(find<QAbstractButton>(QStringLiteral("Sync exam list")));
                sync->gate.release();
                ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("Midterm exam, Pending submission")); }));
                EXPECT_EQ(db->count(tables::submissionOutbox), 1);
                platform::Notices::show(window(), QString());
            }
        }
    }
}

// The check whether the class list is still there, after a synchronisation, may outlast the page.
TEST_F(ExamListScreenTest, LeavingDuringTheCheckAfterASyncShowsNothing) {
    exam(1, QStringLiteral("Midterm exam"));
    open();
    // The list is open and loaded by now, so what meets this gate is the check after the run.
    auto classes = std::make_shared<HeldClassLists>(db->database);
    sl.replaceSingleton<ClassListRepository>(std::static_pointer_cast<ClassListRepository>(classes));
    click(find<QAbstractButton>(QStringLiteral("Sync exam list")));
    sync->gate.release();
    // From here on the synchronisation itself is over and the page is waiting for the class lists.
    ASSERT_TRUE(waitUntil([&] { return classes->held; }));
    click(find<QAbstractButton>(QStringLiteral("Back to classes")));
    flushDeletions();
    ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    // Lets the check finish although the page that asked for it no longer exists.
    classes->gate.release();
    ASSERT_TRUE(waitUntil([&] { return classes->done; }));
    // done is set just before the lists are handed back, so the code that waits for them may not
    // have run yet. Settling gives it the chance to show a notice, which the last check would then
    // catch.
    settle();
    EXPECT_EQ(notice(), QString());
}

}  // namespace
}  // namespace veltra::test
