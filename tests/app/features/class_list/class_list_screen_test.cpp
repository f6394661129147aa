#include "class_list_fixture.h"
#include "support/fakes.h"

#include "core/database/app_database_schema.h"
#include "core/di/injection_container.h"
#include "core/services/database_sync_service.h"
#include "core/widgets/app_button.h"
#include "core/widgets/avatar.h"
#include "core/widgets/card_grid.h"
#include "core/widgets/chip.h"
#include "core/widgets/clamped_label.h"
#include "core/widgets/filter_bar.h"
#include "core/widgets/icon_button.h"
#include "features/class_list/view/class_list_card.h"
#include "features/class_list/view/class_list_filters.h"
#include "features/class_list/view/class_list_screen.h"
#include "features/exam_list/view/exam_list_screen.h"
#include "platform/navigator.h"
#include "support/screen_test.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QCoroTimer>
#include <QTimer>

namespace veltra::test {
namespace {

using class_list::ClassFilter;
using class_list::ClassSort;

QStringList idsOf(const QList<ClassListEnrollmentModel> &lists) {
    QStringList out;
    for (const auto &e : lists) out << QString::number(e.classList.classId);
    return out;
}

TEST(ClassListFiltersTest, FilterAndSortTable) {
    // "math" occurs in the code of 1 and in the name of 2, so a search for it must look at both
    // fields. Row 3 has no code, row 4 an empty code and row 5 no name, which covers the sorting
    // fallbacks.
    const QList<ClassListEnrollmentModel> lists{
        enrollmentRow(1, QStringLiteral("math-2"), QStringLiteral("Algebra"), 1),
        enrollmentRow(2, QStringLiteral("BIO-1"), QStringLiteral("Advanced math"), 3),
        enrollmentRow(3, std::nullopt, QStringLiteral("Chemistry"), 0),
        enrollmentRow(4, QStringLiteral(""), QStringLiteral("Zoology"), 0),
        enrollmentRow(5, QStringLiteral("art-1"), std::nullopt, 2),
    };
    // The text in what is printed when a case fails, since the loop has no other trace.
    struct Case {
        const char *what;
        QString search;
        ClassFilter filter;
        ClassSort sort;
        QStringList ids;
    };
    const Case cases[] = {
        // code: absent code sorts by its name among the codes, case-insensitively; an empty code
        // does not fall back to the name and sorts first.
        {"all by code", "", ClassFilter::all, ClassSort::code, {"4", "5", "2", "3", "1"}},
        {"all by name (absent name first)", "", ClassFilter::all, ClassSort::name, {"5", "2", "1", "3", "4"}},
        {"all by exam count", "", ClassFilter::all, ClassSort::examCount, {"2", "5", "1", "3", "4"}},
        {"with exams", "", ClassFilter::withExams, ClassSort::code, {"5", "2", "1"}},
        {"no exams", "", ClassFilter::noExams, ClassSort::code, {"4", "3"}},
        {"search trimmed, case-insensitive, in code or name", "  MATH ", ClassFilter::all, ClassSort::code, {"2", "1"}},
        {"search and filter together", "math", ClassFilter::noExams, ClassSort::code, {}},
        {"search of blanks only is no search", "   ", ClassFilter::all, ClassSort::examCount, {"2", "5", "1", "3", "4"}},
        {"no match", "zzz", ClassFilter::all, ClassSort::code, {}},
        {"substring inside a word", "olog", ClassFilter::all, ClassSort::code, {"4"}},
    };
    // Every case starts from the same full list. Exam counts sort downwards: 3, 2, 1, then the two
    // zeros. Rows 3 and 4 tie there and come out as 3, 4, while sorting by code puts 4 before 3,
    // so the code does not settle that tie.
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(class_list::applyFilters(lists, c.search, c.filter, c.sort)), c.ids) << c.what;
}

TEST(ClassListFiltersTest, CompareTextLowerCasesAndTreatsAbsentAsEmpty) {
    // Absent and empty compare as equal here; the difference between them in the sort by code
    // comes from the fallback to the name, not from this function.
    EXPECT_EQ(class_list::compareText(std::nullopt, QStringLiteral("")), 0);
    EXPECT_LT(class_list::compareText(std::nullopt, QStringLiteral("a")), 0);
    EXPECT_EQ(class_list::compareText(QStringLiteral("ABC"), QStringLiteral("abc")), 0);
    // Without lower-casing, "B" would come before "a". The repository's byte order does exactly
    // that, so the two orders must not be expected to agree.
    EXPECT_LT(class_list::compareText(QStringLiteral("a"), QStringLiteral("B")), 0);
    EXPECT_GT(class_list::compareText(QStringLiteral("b"), QStringLiteral("A")), 0);
    // Character codes after lower-casing: "_" (0x5F) comes before "z" (0x7A), though after "Z".
    EXPECT_LT(class_list::compareText(QStringLiteral("_x"), QStringLiteral("Zx")), 0);
    // Digits compare as characters, not as numbers: "1" comes before "9", so "10" comes before
    // "9".
    EXPECT_LT(class_list::compareText(QStringLiteral("10"), QStringLiteral("9")), 0);
}

// Shared setup and helpers for the screen tests. The helpers that read the screen go through the
// screen pointer, so open has to be called before them.
class ClassListScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        // The base setup runs first, then the singletons are replaced, all before any test creates
        // a screen.
        ScreenTest::SetUp();
        sl.replaceSingleton<LocalDatabase>(f.database);
        sync = std::make_shared<FakeSyncService>();
        sync->gate.holding = true;  // every run waits until the test releases it
        sync->previous = true;
        sl.replaceSingleton<DatabaseSyncService>(sync);
    }

    // Student id 7 matches the enrolments the tests add. The account code differs from the student
    // code, so the header shows which one was used.
    static UserModel user(std::optional<QString> studentCode = QStringLiteral("STU-7")) {
        StudentModel student(7, std::nullopt, std::nullopt, QStringLiteral("Ada"), std::nullopt,
                             QStringLiteral("Lovelace"), std::move(studentCode));
        return UserModel(100, QStringLiteral("USR-100"), QStringLiteral("ada"), student);
    }

    // Shows the screen and waits until its first load has been handled.
    ClassListScreen *open(int width = 1280, UserModel u = user()) {
        screen = showHome(new ClassListScreen(std::move(u)), QSize(width, 800));
        // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntilIdle());
        return screen;
    }

    FilterBar *filterBar() const { return screen->findChild<FilterBar *>(); }
    QString count() const { return filterBar()->countLabel()->text(); }
    SortMenuButton *sortButton() const { return find<SortMenuButton>(QStringLiteral("Sort class list")); }
    // A failed ASSERT in here leaves only this helper; the calling test goes on.
    void chooseSort(const QString &entry) {
        click(sortButton());
        ASSERT_TRUE(chooseMenuEntry(entry));
        ASSERT_TRUE(waitUntilIdle());
    }
    // Returns visible cards in reading order, top to bottom and then left to right, so
    // cards().first() is the top left one. findChildren promises no such order.
    QList<ClassListCard *> cards() const {
        QList<ClassListCard *> out;
        for (auto *card : screen->findChildren<ClassListCard *>())
            if (card->isVisible()) out << card;
        std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        return out;
    }
    // Takes the full text, so a title cut off on the card still compares as a whole.
    static QString titleOf(ClassListCard *card) { return card->findChild<ClampedLabel *>()->fullText(); }

    // In code order these are ADV-1, BIO-1, CHE-1, DRA-1, math-2. Class 1 has one exam, class 3
    // has two and the others none, so "With exams" leaves 2 and "No exams" 3. "math" is found in
    // the name of class 1 and in the code of class 2.
    void addFiveClasses() {
        f.addClass({1, QStringLiteral("Advanced math"), QStringLiteral("ADV-1")});
        f.addClass({2, QStringLiteral("Numbers"), QStringLiteral("math-2")});
        f.addClass({3, QStringLiteral("Biology"), QStringLiteral("BIO-1")});
        f.addClass({4, QStringLiteral("Chemistry"), QStringLiteral("CHE-1")});
        f.addClass({5, QStringLiteral("Drama"), QStringLiteral("DRA-1")});
        for (qint64 id = 1; id <= 5; ++id) f.enrol(id, id, 7);
        f.addExam(1, 1);
        f.addExam(2, 3);
        f.addExam(3, 3);
    }

    // Each test gets a new fixture object and with it its own database.
    TestDatabase f;
    std::shared_ptr<FakeSyncService> sync;
    // A QPointer turns null when the widget is destroyed, which lets a test prove that the screen
    // is gone.
    QPointer<ClassListScreen> screen;
};

TEST_F(ClassListScreenTest, HeaderShowsStudentNameAndCodeAndBothStudentNameFallbacks) {
    open();
    EXPECT_TRUE(isShown(QStringLiteral("Class List")));
    EXPECT_TRUE(isShown(QStringLiteral("Ada Lovelace  |  STU-7")));
    EXPECT_NE(find<IconButton>(QStringLiteral("Sync class list")), nullptr);
    EXPECT_NE(find<IconButton>(QStringLiteral("Exit app")), nullptr);

    // The student's own (empty) code wins over the account's, and an empty code is not shown.
    StudentModel blank(7, QStringLiteral(" "), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       QStringLiteral(""));
    // The student has no usable name, so the account name "ada" is shown. It stands alone: the
    // empty code removes the separator too and does not fall back to USR-100.
    open(1280, UserModel(100, QStringLiteral("USR-100"), QStringLiteral("ada"), blank));
    EXPECT_TRUE(isShown(QStringLiteral("ada")));
    StudentModel noCode(7, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // With no student name and no account name the header says "Student", and an absent student
    // code, unlike an empty one, gives way to the account code.
    open(1280, UserModel(100, QStringLiteral("USR-100"), std::nullopt, noCode));
    EXPECT_TRUE(isShown(QStringLiteral("Student  |  USR-100")));
}

TEST_F(ClassListScreenTest, NoEnrolmentsShowsNoClassesFoundWithoutFilterBarAndSyncStillWorks) {
    open();
    EXPECT_TRUE(isShown(QStringLiteral("No classes found")));
    EXPECT_TRUE(isShown(QStringLiteral("Your synced account is not enrolled in any class list.")));
    // The search placeholder stands for the filter bar, which stays away while there is nothing to
    // filter.
    EXPECT_FALSE(isShown(QStringLiteral("Search class code or name")));

    // The sync brings an enrolment; the reload shows it.
    sync->result.rowsByTable = {{QStringLiteral("users"), 12}, {QStringLiteral("exams"), 5}};
    // The class is added after the press, while the gate still holds the sync. The first load
    // cannot have seen it, so "1 of 1" proves that a reload followed.
    click(find(QStringLiteral("Sync class list")));
    f.addClass({1, QStringLiteral("Biology"), QStringLiteral("BIO-1")});
    f.enrol(1, 1, 7);
    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("1 of 1")); }));
    // The notice adds up the rows of all tables: 12 + 5 = 17.
    EXPECT_EQ(notice(), QStringLiteral("Database synced. 17 records updated."));
}

TEST_F(ClassListScreenTest, FailedLoadShowsFailureViewAndRetrySynchronisesFirst) {
    // Dropped before open, so the very first load fails.
    f.execute(QStringLiteral("DROP TABLE %1").arg(tables::exams));
    open();
    ASSERT_TRUE(isShown(QStringLiteral("Class list unavailable")));
    EXPECT_TRUE(isShown(QStringLiteral("Unable to load class list.")));
    auto *retry = find<AppButton>(QStringLiteral("Retry"));
    ASSERT_NE(retry, nullptr);

    sync->fail = true;
    click(retry);
    // The run has started by the time the click returns, so no wait is needed here or for the busy
    // texts below.
    EXPECT_EQ(sync->runs, 1);
    EXPECT_EQ(retry->text(), QStringLiteral("Syncing..."));
    EXPECT_FALSE(retry->isEnabled());
    // Both ways to start a sync are locked together: Retry and the header button.
    EXPECT_FALSE(find<IconButton>(QStringLiteral("Syncing class list"))->isEnabled());
    // A press on the disabled button must not start a second run.
    click(retry);
    EXPECT_EQ(sync->runs, 1);

    sync->gate.release();
    // The same button object is watched through the sync, so it must survive until it is enabled
    // again.
    ASSERT_TRUE(waitUntil([&] { return retry->isEnabled(); }));
    EXPECT_EQ(notice(), QStringLiteral("Sync failed. Showing the last local class list."));
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    // The reload after the failed sync fails again and lands in the same view.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(isShown(QStringLiteral("Class list unavailable")));
}

TEST_F(ClassListScreenTest, CountFollowsTheExamFilterAndSearch) {
    addFiveClasses();
    open();
    EXPECT_EQ(count(), QStringLiteral("5 of 5"));
    EXPECT_EQ(cards().size(), 5);
    EXPECT_FALSE(isShown(QStringLiteral("Clear filters")));

    // Filtering takes effect within the click, so the count is checked without waiting.
    click(find(QStringLiteral("With exams")));
    EXPECT_EQ(count(), QStringLiteral("2 of 5"));
    EXPECT_EQ(cards().size(), 2);
    EXPECT_TRUE(isShown(QStringLiteral("Clear filters")));
    click(find(QStringLiteral("No exams")));
    EXPECT_EQ(count(), QStringLiteral("3 of 5"));
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("No exams"))->isChecked());
    click(find(QStringLiteral("All")));
    EXPECT_FALSE(isShown(QStringLiteral("Clear filters")));

    // Matches class 1 by name and class 2 by code, with case and outer spaces ignored, hence 2 of
    // 5.
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("Search class code or name")), QStringLiteral(" MATH "));
    EXPECT_EQ(count(), QStringLiteral("2 of 5"));
    click(find(QStringLiteral("Clear search")));
    EXPECT_EQ(filterBar()->searchText(), QString());
    EXPECT_EQ(count(), QStringLiteral("5 of 5"));

    // The sort key alone is not an active filter.
    chooseSort(QStringLiteral("Sort by exam count"));
    // The button shows a short label, not the text of the menu entry.
    EXPECT_EQ(sortButton()->currentLabel(), QStringLiteral("Exams"));
    EXPECT_FALSE(isShown(QStringLiteral("Clear filters")));
    // BIO-1 comes first because its two exams are the highest count.
    EXPECT_EQ(titleOf(cards().first()), QStringLiteral("BIO-1"));
}

TEST_F(ClassListScreenTest, NoMatchViewAndItsClearResetsEverythingIncludingTheSort) {
    addFiveClasses();
    open();
    // The sort is moved away from Code first; otherwise its reset below could not be seen.
    chooseSort(QStringLiteral("Sort by name"));
    click(find(QStringLiteral("With exams")));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("Search class code or name")), QStringLiteral("nothing like this"));
    ASSERT_TRUE(isShown(QStringLiteral("No matching classes")));
    EXPECT_TRUE(isShown(QStringLiteral("Adjust the search text or availability filter.")));
    // The total stays at 5 when nothing matches; only the first number follows the filters.
    EXPECT_EQ(count(), QStringLiteral("0 of 5"));

    auto *clear = find<AppButton>(QStringLiteral("Clear"));
    ASSERT_NE(clear, nullptr);
    // The whole button is drawn, its bottom border included.
    EXPECT_GE(clear->height(), clear->sizeHint().height());
    // The button's geometry is in its parent's coordinates, so it can be compared with the
    // parent's own rect. Part of it outside would be cut off.
    EXPECT_TRUE(clear->parentWidget()->rect().contains(clear->geometry()));
    click(clear);
    EXPECT_EQ(filterBar()->searchText(), QString());
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("All"))->isChecked());
    EXPECT_EQ(sortButton()->currentLabel(), QStringLiteral("Code"));
    EXPECT_EQ(count(), QStringLiteral("5 of 5"));
    EXPECT_FALSE(isShown(QStringLiteral("No matching classes")));
}

TEST_F(ClassListScreenTest, CardsShowTitleAvatarNameDetailsAndBadge) {
    f.addSchoolYear(1, QStringLiteral("SY"), QStringLiteral("School Year 2025-2026"));
    f.addClass({1, QVariant(), QStringLiteral(""), 1, {}, 42});  // empty code, no name
    f.addClass({2, QStringLiteral("Biology"), QVariant()});       // no code
    f.addClass({3, QStringLiteral("Chemistry"), QStringLiteral("  chem")});
    for (qint64 id = 1; id <= 3; ++id) f.enrol(id, id, 7);
    f.addExam(1, 2);
    f.addExam(2, 3);
    f.addExam(3, 3);
    open();
    const QList<ClassListCard *> shown = cards();
    ASSERT_EQ(shown.size(), 3);
    struct Expect {
        QString name, avatar;
        QStringList chips;  // details, then the badge
    };
    // Sorted by code: "" first, then "  chem", then Biology by its name. A card reads as its
    // title, name and exam count.
    const Expect expected[] = {
        {", Unnamed class, 0 exams", "?", {"School year: School Year 2025-2026", "Teacher: Teacher ID 42", "0 exams"}},
        {"  chem, Chemistry, 2 exams", "C", {"2 exams"}},
        {"Class 2, Biology, 1 exam", "C", {"1 exam"}},
    };
    for (int i = 0; i < 3; ++i) {
        ClassListCard *card = shown[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(accessibleName(card), expected[i].name);
        EXPECT_EQ(card->findChild<Avatar *>()->content(), expected[i].avatar);
        QStringList chips;
        for (auto *chip : card->findChildren<Chip *>()) {
            chips << chip->text();
            // The card has room at 1280 x 800: nothing is cut.
            EXPECT_EQ(chip->shownText(), chip->text());
            EXPECT_LE(chip->mapTo(card, QPoint(chip->width(), 0)).x(), card->width());
            EXPECT_GT(chip->width(), 40) << chip->text().toStdString();
            EXPECT_TRUE(chip->isVisible());
        }
        EXPECT_EQ(chips, expected[i].chips);
        EXPECT_EQ(card->height(), 250);
    }
    EXPECT_EQ(shown[0]->accent(), AppTheme::light().colors().tertiary) << "no exams";
    EXPECT_EQ(shown[1]->accent(), AppTheme::light().colors().primary);
}

TEST_F(ClassListScreenTest, GridAndFilterBarFollowTheScreensWidths) {
    for (qint64 id = 1; id <= 4; ++id) {
        f.addClass({id, QStringLiteral("Class"), QStringLiteral("C%1").arg(id)});
        f.enrol(id, id, 7);
    }
    open(1700);
    auto *grid = screen->findChild<CardGrid *>();
    auto *search = find<QLineEdit>(QStringLiteral("Search class code or name"));
    // The page margins take 24 px on each side of the grid and of the filter bar.
    struct Case {
        int windowWidth;
        int columns;
        bool oneRowBar;
    };
    // Each pair sits on both sides of a limit. A grid of 1160 pixels has three columns and one of
    // 1159 has two; 760 still has two and 759 has one. Adding 48 turns the content width into the
    // window width.
    for (const Case c : {Case{1160 + 48, 3, true}, Case{1159 + 48, 2, true}, Case{760 + 48, 2, false},
                         Case{759 + 48, 1, false}}) {
        resizeWindow(c.windowWidth, 1400);
        SCOPED_TRACE(c.windowWidth);
        EXPECT_EQ(grid->columnCount(), c.columns);
        for (QWidget *card : cards()) EXPECT_EQ(card->height(), 250);
        // In the one-row bar the search field has a fixed width of 330; otherwise it fills the
        // bar's content width.
        EXPECT_EQ(search->width(), c.oneRowBar ? 330 : filterBar()->contentsRect().width());
    }
    // The bar has its own limit, apart from the grid's: at 1159 the grid is already down to two
    // columns while the bar is still in one row.
    resizeWindow(920 + 48, 800);
    EXPECT_EQ(search->width(), 330) << "one row from 920 pixels on";
    resizeWindow(919 + 48, 800);
    EXPECT_NE(search->width(), 330);
}

TEST_F(ClassListScreenTest, BusySyncButtonIgnoresASecondPress) {
    addFiveClasses();
    open();
    auto *button = find<IconButton>(QStringLiteral("Sync class list"));
    sync->result.rowsByTable = {{QStringLiteral("users"), 3}, {QStringLiteral("exams"), 5}};
    click(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(accessibleName(button), QStringLiteral("Syncing class list"));
    EXPECT_TRUE(button->isBusy());
    click(button);
    // Calls click() directly as well, so the guard is tested without a simulated mouse press.
    button->click();
    EXPECT_EQ(sync->runs, 1);
    // Cards stay usable while syncing.
    EXPECT_TRUE(cards().first()->isEnabled());

    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
    EXPECT_EQ(accessibleName(button), QStringLiteral("Sync class list"));
    // 3 + 5 = 8 records.
    EXPECT_EQ(notice(), QStringLiteral("Database synced. 8 records updated."));
    // The lock ends with the run: the next press starts a second one, which waits at the gate
    // again and needs its own release.
    click(button);
    EXPECT_EQ(sync->runs, 2);
    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
}

TEST_F(ClassListScreenTest, LeavingDuringASyncShowsNothingAfterwards) {
    addFiveClasses();
    // Success and failure both end in a notice when the screen is still there, so both are tried.
    // Each pass calls open again because the previous one replaced the screen.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        sync->fail = fails;
        open();
        click(find(QStringLiteral("Sync class list")));
        // The fake service is shared by both passes and its counters keep growing, so the current
        // run number is remembered instead of assuming 1.
        const int started = sync->runs;
        // The screen goes away (here: replaced by another page) while the sync still runs.
        navigator()->replace(new QWidget);
        // Forces pending deletions through, so the screen is really destroyed before the gate
        // opens. Without this the sync could finish while the widget still existed, and the test
        // would prove nothing.
        flushDeletions();
        ASSERT_TRUE(screen.isNull());
        sync->gate.release();
        // Waits for the run itself to end, since no button is left to watch; only then does an
        // empty notice mean anything.
        ASSERT_TRUE(waitUntil([&] { return sync->finishedRuns == started; }));
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(notice(), QString());
    }
}

TEST_F(ClassListScreenTest, OpeningACardPushesTheExamListAndReloadsOnReturn) {
    addFiveClasses();
    open();
    ClassListCard *card = cards().first();
    const QString title = titleOf(card);
    click(card);
    auto *page = qobject_cast<ExamListScreen *>(navigator()->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->enrollment().classList.classCode, title);
    EXPECT_EQ(navigator()->depth(), 2);

    // Exam counts changed while the exam list was shown: the return reloads.
    f.addExam(10, 2);
    click(find(QStringLiteral("Back to classes"), page));
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(navigator()->top(), screen.data());
    click(find(QStringLiteral("With exams")));
    EXPECT_EQ(count(), QStringLiteral("3 of 5"));

    // "View" and the keyboard open it too.
    click(find(QStringLiteral("View"), cards().first()));
    EXPECT_NE(qobject_cast<ExamListScreen *>(navigator()->top()), nullptr);
    navigator()->pop();
    ASSERT_TRUE(waitUntilIdle());
    cards().first()->setFocus();
    pressKey(cards().first(), Qt::Key_Return);
    EXPECT_NE(qobject_cast<ExamListScreen *>(navigator()->top()), nullptr);
    navigator()->pop();
    ASSERT_TRUE(waitUntilIdle());
}

}  // namespace
}  // namespace veltra::test
