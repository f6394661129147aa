// The exam list and its three access dialogs, audited as the other screens are (see
// screen_accessibility_test.cpp); on its own fixture, with one exam in each availability.

#include "app/features/exam_session/exam_session_fixture.h"

#include "core/di/injection_container.h"
#include "core/services/database_sync_service.h"
#include "core/widgets/card.h"
#include "core/widgets/modal_dialog.h"
#include "features/class_list/model/class_list_repository.h"
#include "features/exam_list/view/exam_list_screen.h"
#include "platform/navigator.h"
#include "support/accessibility_audit.h"
#include "support/screen_test.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>

#include <functional>

namespace veltra::test {
namespace {

// Attempts are stored under the user id and the enrolment under the student id. The two numbers
// differ so that using one in place of the other finds no rows.
constexpr qint64 kUser = 5;
constexpr qint64 kStudent = 501;
constexpr qint64 kClass = 7;

// Stands in for the server synchronisation so that the rows SetUp inserts stay as they are. Both
// overrides finish without suspending, and neither touches the null pointers given to the base
// class.
class NoSync : public DatabaseSyncService {
public:
    NoSync() : DatabaseSyncService(nullptr, nullptr) {}
    QCoro::Task<DatabaseSyncResult> syncServerData(ProgressCallback) override { co_return DatabaseSyncResult{}; }
    QCoro::Task<bool> hasPreviousSync() override { co_return true; }
};

// Times are offsets from the moment of the call, so the fixture does not age. Called at 14:05:09,
// hours(-1) gives 13:05:09 of the same day; fractions of a second are dropped.
QString localText(std::chrono::hours fromNow) {
    return toQDateTime(nowDateTime() + fromNow).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Declared ahead because the two types need each other: the state's function takes the fixture by
// reference, and the fixture takes the state as its parameter type.
class ExamListAccessibilityTest;

struct ExamListState {
    const char *name;
    // Read in SetUp, before open runs. When false, the class and the enrolment still exist but no
    // exam is inserted.
    bool withExams;
    // Brings the screen into the state; returns the window to audit, or null.
    std::function<QWidget *(ExamListAccessibilityTest &)> open;
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it the
// struct would be dumped as raw bytes.
void PrintTo(const ExamListState &state, std::ostream *out) { *out << state.name; }

class ExamListAccessibilityTest : public ScreenTest, public ::testing::WithParamInterface<ExamListState> {
public:
    using ScreenTest::find;
    using ScreenTest::scrollToCard;
    using ScreenTest::waitForDialog;
    using ScreenTest::window;

    void SetUp() override {
        ScreenTest::SetUp();
        db = std::make_unique<ExamDb>();
        // The replacements come before the screen is built, so that a lookup made while it is
        // constructed or loading already gets the test's objects.
        sl.replaceSingleton<LocalDatabase>(db->database);
        sl.replaceSingleton<DatabaseSyncService>(std::make_shared<NoSync>());
        sl.replaceSingleton<ExamSessionRepository>(db->repo);
        db->execute(QStringLiteral("INSERT INTO class_list (id, name, code) VALUES (?, ?, ?)"),
                 {kClass, QStringLiteral("Algebra"), QStringLiteral("MATH-7")});
        db->execute(QStringLiteral("INSERT INTO class_list_students (id, class_list_id, student_id) VALUES (1, ?, ?)"),
                 {kClass, kStudent});
        if (GetParam().withExams) {
            // Keeps the default start of an hour ago and has no attempt, which is what the
            // StartExamDialog row finds as "Midterm exam, Available".
            exam(1, QStringLiteral("Midterm exam"), {{QStringLiteral("time_limit"), 60}});
            // Starts in 24 hours and ends in 48, so its whole period lies ahead.
            exam(2, QStringLiteral("Algebra quiz"), {{QStringLiteral("start_date_time"), localText(std::chrono::hours(24))}});
            exam(4, QStringLiteral("Closed exam"), {{QStringLiteral("exam_status_id"), 1}});
            // Together with its attempt this becomes "Biology test, Reopen required", the card two
            // rows of the table look for. The extension columns belong to the row that presses
            // Extend.
            exam(5, QStringLiteral("Biology test"),
                 {{QStringLiteral("time_limit_extension"), 10}, {QStringLiteral("extension_password"), QStringLiteral("x5")}});
            attempt(5, 0, 0);
            exam(6, QStringLiteral("Chemistry test"));
            attempt(6, 1, 0);
        }
        // Widget sizes are in logical pixels, so the device size is divided by the scale: at a
        // ratio of 1.5, 1280 x 800 becomes 853 x 533.
        const qreal ratio = QApplication::primaryScreen()->devicePixelRatio();
        screenSize = QSize(qRound(1280 / ratio), qRound(800 / ratio));
        showHome(new QWidget, screenSize);
        ClassListRepository classes(db->database);
        const UserModel user(kUser, QStringLiteral("U-5"), QStringLiteral("ada"),
                             StudentModel(kStudent, std::nullopt, std::nullopt, QStringLiteral("Ada"), std::nullopt,
                                          QStringLiteral("Lovelace"), std::nullopt));
        navigator()->push(new ExamListScreen(user, sync(classes.getStudentClassLists(kStudent)).value(0)));
        // The list loads asynchronously; the table's functions search for cards by name at once,
        // so loading must have ended before SetUp returns.
        EXPECT_TRUE(waitUntilIdle());
    }
    // The base class tears down first, while the database helper still exists for whatever is
    // being closed.
    void TearDown() override {
        ScreenTest::TearDown();
        db.reset();
    }

    void exam(qint64 id, const QString &term, QVariantMap fields = {}) {
        fields.insert(QStringLiteral("term"), term);
        if (!fields.contains(QStringLiteral("start_date_time")))
            fields.insert(QStringLiteral("start_date_time"), localText(std::chrono::hours(-1)));
        fields.insert(QStringLiteral("end_date_time"), localText(std::chrono::hours(48)));
        fields.insert(QStringLiteral("exam_password"), QStringLiteral("start%1").arg(id));
        fields.insert(QStringLiteral("reopen_password"), QStringLiteral("reopen%1").arg(id));
        db->addExam(id, kClass, fields);
        db->addItems(id, {id * 100 + 1, id * 100 + 2});
    }
    void attempt(qint64 examId, int examStatus, int transmission) {
        db->execute(QStringLiteral("INSERT INTO exam_attempts (user_id, classlist_id, exam_id, exam_status_id, "
                                "transmission_status_id, minutes_used, reopen_minutes) VALUES (?, ?, ?, ?, ?, 12, 0)"),
                 {kUser, kClass, examId, examStatus, transmission});
    }
    // Presses what is named name (in root, else the card of that name) and returns the dialog
    // that opens.
    QWidget *dialogFrom(const QString &name, const QWidget *root = nullptr) {
        QWidget *pressed = root ? find<QWidget>(name, root) : scrollToCard(name);
        if (!pressed) return nullptr;
        click(pressed);
        return waitForDialog();
    }

    std::unique_ptr<ExamDb> db;
    QSize screenSize;
};

TEST_P(ExamListAccessibilityTest, EveryControlIsNamedReachableAndInReadingOrder) {
    expectAccessible(GetParam().open(*this), screenSize);
}

const ExamListState kExamListStates[] = {
    {"ExamListLoaded", true, [](ExamListAccessibilityTest &t) { return t.window(); }},
    {"ExamListNoExams", false, [](ExamListAccessibilityTest &t) { return t.window(); }},
    {"StartExamDialog", true,
     [](ExamListAccessibilityTest &t) { return t.dialogFrom(QStringLiteral("Midterm exam, Available")); }},
    {"ReopenExamDialog", true,
     [](ExamListAccessibilityTest &t) { return t.dialogFrom(QStringLiteral("Biology test, Reopen required")); }},
    {"ExtendExamDialog", true,
     [](ExamListAccessibilityTest &t) -> QWidget * {
         QWidget *card = t.scrollToCard(QStringLiteral("Biology test, Reopen required"));
         return card ? t.dialogFrom(QStringLiteral("Extend"), card) : nullptr;
     }},
};

// The generator replaces the default numeric suffix, so a failure reads as .../StartExamDialog and
// not .../2.
INSTANTIATE_TEST_SUITE_P(Screens, ExamListAccessibilityTest, ::testing::ValuesIn(kExamListStates),
                         [](const ::testing::TestParamInfo<ExamListState> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra::test
