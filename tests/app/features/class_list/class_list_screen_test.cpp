#include "class_list_fixture.h"
#include "support/fakes.h"

#include "core/database/app_database_schema.h"
#include "core/di/injection_container.h"
#include "core/services/database_sync_service.h"
#include "core/widgets/clamped_label.h"
#include "features/class_list/view/class_list_screen.h"
#include "features/class_list/view/exam_list_placeholder_page.h"
#include "platform/navigator.h"
#include "platform/notices.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltra {

// Reaches the screen's private filter rules and state.
struct ClassListScreenTestAccess {
    using Filter = ClassListScreen::ClassFilter;
    using Sort = ClassListScreen::ClassSort;

    static QList<ClassListEnrollmentModel> apply(const QList<ClassListEnrollmentModel> &lists, const QString &search,
                                                 Filter filter, Sort sort) {
        return ClassListScreen::applyFilters(lists, search, filter, sort);
    }
    static int compare(const std::optional<QString> &a, const std::optional<QString> &b) {
        return ClassListScreen::compareText(a, b);
    }
    static Sort sort(const ClassListScreen &s) { return s.sort_; }
    static Filter filter(const ClassListScreen &s) { return s.filter_; }
    static void chooseSort(ClassListScreen &s, const QString &menuText) {
        for (QAction *a : s.sortMenu_->actions())
            if (a->text() == menuText) a->trigger();
    }
    static QString studentName(const ClassListScreen &s) { return s.studentName(); }
};

namespace test {
namespace {

using Access = ClassListScreenTestAccess;
using Filter = Access::Filter;
using Sort = Access::Sort;

QStringList idsOf(const QList<ClassListEnrollmentModel> &lists) {
    QStringList out;
    for (const auto &e : lists) out << QString::number(e.classList().classId());
    return out;
}

TEST(ClassListFiltersTest, FilterAndSortTable) {
    const QList<ClassListEnrollmentModel> lists{
        enrollmentRow(1, QStringLiteral("math-2"), QStringLiteral("Algebra"), 1),
        enrollmentRow(2, QStringLiteral("BIO-1"), QStringLiteral("Advanced math"), 3),
        enrollmentRow(3, std::nullopt, QStringLiteral("Chemistry"), 0),
        enrollmentRow(4, QStringLiteral(""), QStringLiteral("Zoology"), 0),
        enrollmentRow(5, QStringLiteral("art-1"), std::nullopt, 2),
    };
    struct Case {
        const char *what;
        QString search;
        Filter filter;
        Sort sort;
        QStringList ids;
    };
    const Case cases[] = {
        // code: absent code sorts by its name among the codes, case-insensitively; an empty code
        // does not fall back to the name and sorts first.
        {"all by code", "", Filter::all, Sort::code, {"4", "5", "2", "3", "1"}},
        {"all by name (absent name first)", "", Filter::all, Sort::name, {"5", "2", "1", "3", "4"}},
        {"all by exam count", "", Filter::all, Sort::examCount, {"2", "5", "1", "3", "4"}},
        {"with exams", "", Filter::withExams, Sort::code, {"5", "2", "1"}},
        {"no exams", "", Filter::noExams, Sort::code, {"4", "3"}},
        {"search trimmed, case-insensitive, in code or name", "  MATH ", Filter::all, Sort::code, {"2", "1"}},
        {"search and filter together", "math", Filter::noExams, Sort::code, {}},
        {"search of blanks only is no search", "   ", Filter::all, Sort::examCount, {"2", "5", "1", "3", "4"}},
        {"no match", "zzz", Filter::all, Sort::code, {}},
        {"substring inside a word", "olog", Filter::all, Sort::code, {"4"}},
    };
    for (const Case &c : cases) EXPECT_EQ(idsOf(Access::apply(lists, c.search, c.filter, c.sort)), c.ids) << c.what;
}

TEST(ClassListFiltersTest, CompareTextLowerCasesAndTreatsAbsentAsEmpty) {
    EXPECT_EQ(Access::compare(std::nullopt, QStringLiteral("")), 0);
    EXPECT_LT(Access::compare(std::nullopt, QStringLiteral("a")), 0);
    EXPECT_EQ(Access::compare(QStringLiteral("ABC"), QStringLiteral("abc")), 0);
    EXPECT_LT(Access::compare(QStringLiteral("a"), QStringLiteral("B")), 0);
    EXPECT_GT(Access::compare(QStringLiteral("b"), QStringLiteral("A")), 0);
    // Character codes after lower-casing: "_" (0x5F) comes before "z" (0x7A), though after "Z".
    EXPECT_LT(Access::compare(QStringLiteral("_x"), QStringLiteral("Zx")), 0);
    EXPECT_LT(Access::compare(QStringLiteral("10"), QStringLiteral("9")), 0);
}

class ClassListScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        sl.reset();
        sl.replaceSingleton<LocalDatabase>(f.database);
        test::waitFor(init());
        sync = std::make_shared<FakeSyncService>();
        sync->gate.holding = true;  // every run waits until the test releases it
        sync->previous = true;
        sl.replaceSingleton<DatabaseSyncService>(sync);
    }
    void TearDown() override {
        delete window;
        sl.reset();
    }

    static UserModel user(std::optional<QString> studentCode = QStringLiteral("STU-7")) {
        StudentModel student(7, std::nullopt, std::nullopt, QStringLiteral("Ada"), std::nullopt,
                             QStringLiteral("Lovelace"), std::move(studentCode));
        return UserModel(100, QStringLiteral("USR-100"), QStringLiteral("ada"), student);
    }

    // Shows the screen in a window with a navigator and waits for the first load to finish.
    ClassListScreen *open(int width = 1280, UserModel u = user()) {
        window = new QWidget;
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new platform::Navigator(window);
        layout->addWidget(navigator);
        screen = new ClassListScreen(std::move(u));
        navigator->setHome(screen);
        window->resize(width, 800);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return currentBody() != QStringLiteral("classListLoadingView"); }));
        return screen;
    }

    QString currentBody() const {
        return screen->findChild<QStackedWidget *>(QStringLiteral("classListBody"))->currentWidget()->objectName();
    }
    template <typename T = QWidget>
    T *child(const QString &name) const {
        return screen->findChild<T *>(name);
    }
    QString count() const { return child<QLabel>(QStringLiteral("classCountLabel"))->text(); }
    QList<QWidget *> cards() const {
        QList<QWidget *> out;
        for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("classListCard")))
            if (!w->isHidden()) out << w;
        return out;
    }
    QString messageTitle(const QString &view) const {
        return child<QWidget>(view)->findChild<QLabel *>(QStringLiteral("messageTitle"))->text();
    }
    QString messageText(const QString &view) const {
        return child<QWidget>(view)->findChild<QLabel *>(QStringLiteral("messageText"))->text();
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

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

    TestDatabase f;
    std::shared_ptr<FakeSyncService> sync;
    QWidget *window = nullptr;
    platform::Navigator *navigator = nullptr;
    ClassListScreen *screen = nullptr;
};

TEST_F(ClassListScreenTest, HeaderShowsStudentNameAndCode) {
    open();
    EXPECT_EQ(child<QLabel>(QStringLiteral("classListTitle"))->text(), QStringLiteral("Class List"));
    EXPECT_EQ(child<ClampedLabel>(QStringLiteral("studentLine"))->fullText(), QStringLiteral("Ada Lovelace  |  STU-7"));
    EXPECT_EQ(child<QToolButton>(QStringLiteral("syncClassListButton"))->toolTip(), QStringLiteral("Sync class list"));
    EXPECT_EQ(child<QToolButton>(QStringLiteral("appExitButton"))->toolTip(), QStringLiteral("Exit app"));
}

TEST_F(ClassListScreenTest, StudentNameFallsBackToUserNameThenStudent) {
    StudentModel blank(7, QStringLiteral(" "), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       QStringLiteral(""));
    open(1280, UserModel(100, QStringLiteral("USR-100"), QStringLiteral("ada"), blank));
    // The student's own (empty) code wins over the account's, and an empty code is not shown.
    EXPECT_EQ(child<ClampedLabel>(QStringLiteral("studentLine"))->fullText(), QStringLiteral("ada"));
    delete window;
    window = nullptr;
    StudentModel noCode(7, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    open(1280, UserModel(100, QStringLiteral("USR-100"), std::nullopt, noCode));
    EXPECT_EQ(child<ClampedLabel>(QStringLiteral("studentLine"))->fullText(), QStringLiteral("Student  |  USR-100"));
}

TEST_F(ClassListScreenTest, NoEnrolmentsShowsNoClassesFoundWithoutFilterBarAndSyncStillWorks) {
    open();
    EXPECT_EQ(currentBody(), QStringLiteral("classListEmptyView"));
    EXPECT_EQ(messageTitle(QStringLiteral("classListEmptyView")), QStringLiteral("No classes found"));
    EXPECT_EQ(messageText(QStringLiteral("classListEmptyView")),
              QStringLiteral("Your synced account is not enrolled in any class list."));
    EXPECT_FALSE(child<QWidget>(QStringLiteral("classListFilterBar"))->isVisible());

    // The sync brings an enrolment; the reload shows it.
    sync->result.rowsByTable = {{QStringLiteral("users"), 12}, {QStringLiteral("exams"), 5}};
    click(child<QToolButton>(QStringLiteral("syncClassListButton")));
    f.addClass({1, QStringLiteral("Biology"), QStringLiteral("BIO-1")});
    f.enrol(1, 1, 7);
    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return currentBody() == QStringLiteral("classListLoadedView"); }));
    EXPECT_EQ(platform::Notices::current(screen), QStringLiteral("Database synced. 17 records updated."));
    EXPECT_EQ(count(), QStringLiteral("1 of 1"));
}

TEST_F(ClassListScreenTest, FailedLoadShowsFailureViewAndRetrySynchronisesFirst) {
    f.execute(QStringLiteral("DROP TABLE %1").arg(tables::exams));
    open();
    ASSERT_EQ(currentBody(), QStringLiteral("classListFailureView"));
    EXPECT_EQ(messageTitle(QStringLiteral("classListFailureView")), QStringLiteral("Class list unavailable"));
    EXPECT_EQ(messageText(QStringLiteral("classListFailureView")), QStringLiteral("Unable to load class list."));
    auto *retry = child<QPushButton>(QStringLiteral("retryButton"));
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));

    sync->fail = true;
    click(retry);
    EXPECT_EQ(sync->runs, 1);
    EXPECT_EQ(retry->text(), QStringLiteral("Syncing..."));
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_FALSE(child<QToolButton>(QStringLiteral("syncClassListButton"))->isEnabled());
    click(retry);
    EXPECT_EQ(sync->runs, 1);

    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return retry->isEnabled(); }));
    EXPECT_EQ(platform::Notices::current(screen), QStringLiteral("Sync failed. Showing the last local class list."));
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    // The reload after the failed sync fails again and lands in the same view.
    EXPECT_TRUE(waitUntil([&] { return currentBody() == QStringLiteral("classListFailureView"); }));
}

TEST_F(ClassListScreenTest, CountFollowsTheExamFilterAndSearch) {
    addFiveClasses();
    open();
    ASSERT_EQ(currentBody(), QStringLiteral("classListLoadedView"));
    EXPECT_EQ(count(), QStringLiteral("5 of 5"));
    EXPECT_EQ(cards().size(), 5);
    auto *clearFilters = child<QToolButton>(QStringLiteral("clearFiltersButton"));
    EXPECT_TRUE(clearFilters->isHidden());

    click(child<QPushButton>(QStringLiteral("filterWithExams")));
    EXPECT_EQ(count(), QStringLiteral("2 of 5"));
    EXPECT_EQ(cards().size(), 2);
    EXPECT_FALSE(clearFilters->isHidden());
    click(child<QPushButton>(QStringLiteral("filterNoExams")));
    EXPECT_EQ(count(), QStringLiteral("3 of 5"));
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("filterNoExams"))->isChecked());
    click(child<QPushButton>(QStringLiteral("filterAll")));
    EXPECT_TRUE(clearFilters->isHidden());

    auto *search = child<QLineEdit>(QStringLiteral("classSearchField"));
    QTest::keyClicks(search, QStringLiteral(" MATH "));
    EXPECT_EQ(count(), QStringLiteral("2 of 5"));
    QAction *clearSearch = search->findChild<QAction *>(QStringLiteral("clearSearchAction"));
    ASSERT_NE(clearSearch, nullptr);
    EXPECT_TRUE(clearSearch->isVisible());
    EXPECT_EQ(clearSearch->toolTip(), QStringLiteral("Clear search"));
    clearSearch->trigger();
    EXPECT_EQ(search->text(), QString());
    EXPECT_FALSE(clearSearch->isVisible());
    EXPECT_EQ(count(), QStringLiteral("5 of 5"));

    // The sort key alone is not an active filter.
    Access::chooseSort(*screen, QStringLiteral("Sort by exam count"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("sortLabel"))->text(), QStringLiteral("Exams"));
    EXPECT_TRUE(clearFilters->isHidden());
    QStringList titles;
    for (QWidget *card : cards()) titles << card->findChild<ClampedLabel *>(QStringLiteral("classTitle"))->fullText();
    EXPECT_EQ(titles.first(), QStringLiteral("BIO-1"));
}

TEST_F(ClassListScreenTest, NoMatchViewAndItsClearResetsEverythingIncludingTheSort) {
    addFiveClasses();
    open();
    Access::chooseSort(*screen, QStringLiteral("Sort by name"));
    click(child<QPushButton>(QStringLiteral("filterWithExams")));
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("classSearchField")), QStringLiteral("nothing like this"));
    auto *results = child<QWidget>(QStringLiteral("classListNoMatchView"));
    ASSERT_TRUE(results->isVisible());
    EXPECT_EQ(messageTitle(QStringLiteral("classListNoMatchView")), QStringLiteral("No matching classes"));
    EXPECT_EQ(messageText(QStringLiteral("classListNoMatchView")),
              QStringLiteral("Adjust the search text or availability filter."));
    EXPECT_EQ(count(), QStringLiteral("0 of 5"));

    click(child<QPushButton>(QStringLiteral("noMatchClearButton")));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("classSearchField"))->text(), QString());
    EXPECT_EQ(Access::filter(*screen), Filter::all);
    EXPECT_EQ(Access::sort(*screen), Sort::code);
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("filterAll"))->isChecked());
    EXPECT_EQ(child<QLabel>(QStringLiteral("sortLabel"))->text(), QStringLiteral("Code"));
    EXPECT_EQ(count(), QStringLiteral("5 of 5"));
    EXPECT_FALSE(results->isVisible());
}

TEST_F(ClassListScreenTest, CardsShowTitleAvatarNameDetailsAndBadge) {
    f.addSchoolYear(1, QStringLiteral("SY"), QStringLiteral("2025-2026"));
    f.addClass({1, QVariant(), QStringLiteral(""), 1, {}, 42});  // empty code, no name
    f.addClass({2, QStringLiteral("Biology"), QVariant()});       // no code
    f.addClass({3, QStringLiteral("Chemistry"), QStringLiteral("  chem")});
    for (qint64 id = 1; id <= 3; ++id) f.enrol(id, id, 7);
    f.addExam(1, 2);
    f.addExam(2, 3);
    f.addExam(3, 3);
    open();
    const QList<QWidget *> shown = cards();
    ASSERT_EQ(shown.size(), 3);
    struct Expect {
        QString title, avatar, name, badge;
        QStringList details;
    };
    // Sorted by code: "" first, then "  chem", then Biology by its name.
    const Expect expected[] = {
        {"", "?", "Unnamed class", "0 exams", {"School year: 2025-2026", "Teacher: Teacher ID 42"}},
        {"  chem", "C", "Chemistry", "2 exams", {}},
        {"Class 2", "C", "Biology", "1 exam", {}},
    };
    for (int i = 0; i < 3; ++i) {
        QWidget *card = shown[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(card->findChild<ClampedLabel *>(QStringLiteral("classTitle"))->fullText(), expected[i].title);
        EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("classAvatar"))->text(), expected[i].avatar);
        EXPECT_EQ(card->findChild<ClampedLabel *>(QStringLiteral("className"))->fullText(), expected[i].name);
        EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("examBadgeText"))->text(), expected[i].badge);
        QStringList details;
        for (auto *chip : card->findChildren<ClampedLabel *>(QStringLiteral("classDetail"))) {
            details << chip->fullText();
            EXPECT_LE(chip->width(), 210);
            EXPECT_GT(chip->width(), 40) << chip->fullText().toStdString();
            EXPECT_GT(chip->height(), 10);
            EXPECT_TRUE(chip->isVisible());
        }
        EXPECT_EQ(details, expected[i].details);
        EXPECT_EQ(card->height(), 250);
        EXPECT_EQ(card->property("hasExams").toBool(), i > 0);
    }
}

TEST_F(ClassListScreenTest, GridUsesOneTwoOrThreeColumnsByWidth) {
    for (qint64 id = 1; id <= 4; ++id) {
        f.addClass({id, QStringLiteral("Class"), QStringLiteral("C%1").arg(id)});
        f.enrol(id, id, 7);
    }
    open(1700);
    auto *grid = child<QWidget>(QStringLiteral("classListGrid"));
    auto columns = [&] {
        QSet<int> xs;
        for (QWidget *card : cards()) xs.insert(card->x());
        return static_cast<int>(xs.size());
    };
    // The page margins take 24 px on each side of the grid; the window is tall enough that
    // two rows need no scroll bar.
    struct Case {
        int gridWidth;
        int columns;
    };
    for (const Case c : {Case{1160, 3}, Case{1159, 2}, Case{760, 2}, Case{759, 1}}) {
        window->resize(c.gridWidth + 48, 1400);
        QTest::qWait(20);
        if (c.columns > 1) {
            EXPECT_EQ(grid->width() - 48, c.gridWidth);
        }
        EXPECT_EQ(columns(), c.columns) << "grid width " << c.gridWidth;
        const QList<QWidget *> shown = cards();
        for (QWidget *card : shown) EXPECT_EQ(card->height(), 250);
        if (c.columns > 1) {
            EXPECT_EQ(shown[1]->x() - shown[0]->geometry().right() - 1, 14);
        }
        EXPECT_EQ(shown[c.columns]->y() - shown[0]->geometry().bottom() - 1, 14);
    }
}

TEST_F(ClassListScreenTest, FilterBarIsOneRowFrom920Pixels) {
    addFiveClasses();
    open(1280);
    auto *bar = child<QWidget>(QStringLiteral("classListFilterBar"));
    auto *search = child<QLineEdit>(QStringLiteral("classSearchField"));
    auto *countLabel = child<QLabel>(QStringLiteral("classCountLabel"));
    ASSERT_GE(bar->width(), 920);
    EXPECT_EQ(search->width(), 330);
    EXPECT_LT(countLabel->y(), search->geometry().bottom());
    EXPECT_EQ(countLabel->geometry().right(), bar->width() - 1);

    window->resize(900, 800);
    ASSERT_TRUE(waitUntil([&] { return bar->width() < 920; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(search->width(), bar->width());
    auto *selector = child<QWidget>(QStringLiteral("filterSelector"));
    EXPECT_GT(selector->y(), search->geometry().bottom());
    EXPECT_GT(countLabel->y(), selector->geometry().bottom());
    EXPECT_EQ(countLabel->geometry().right(), bar->width() - 1);
}

TEST_F(ClassListScreenTest, BusySyncButtonIgnoresASecondPress) {
    addFiveClasses();
    open();
    auto *button = child<QToolButton>(QStringLiteral("syncClassListButton"));
    sync->result.rowsByTable = {{QStringLiteral("users"), 3}, {QStringLiteral("exams"), 5}};
    click(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Syncing class list"));
    click(button);
    button->click();
    EXPECT_EQ(sync->runs, 1);
    // Cards stay usable while syncing.
    EXPECT_TRUE(cards().first()->isEnabled());

    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Sync class list"));
    EXPECT_EQ(platform::Notices::current(screen), QStringLiteral("Database synced. 8 records updated."));
    click(button);
    EXPECT_EQ(sync->runs, 2);
    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
}

TEST_F(ClassListScreenTest, LeavingDuringASyncShowsNothingAfterwards) {
    addFiveClasses();
    open();
    click(child<QToolButton>(QStringLiteral("syncClassListButton")));
    ASSERT_EQ(sync->runs, 1);
    // The screen goes away (here: replaced by another page) while the sync still runs.
    QPointer<ClassListScreen> gone(screen);
    navigator->replace(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(gone.isNull());
    screen = nullptr;
    sync->gate.release();
    QTest::qWait(50);
    EXPECT_EQ(platform::Notices::current(window), QString());

    sync->fail = true;
    screen = new ClassListScreen(user());
    navigator->replace(screen);
    click(screen->findChild<QToolButton *>(QStringLiteral("syncClassListButton")));
    ASSERT_EQ(sync->runs, 2);
    gone = screen;
    navigator->replace(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(gone.isNull());
    screen = nullptr;
    sync->gate.release();
    QTest::qWait(50);
    EXPECT_EQ(platform::Notices::current(window), QString());
}

TEST_F(ClassListScreenTest, OpeningACardPushesTheExamListAndReloadsOnReturn) {
    addFiveClasses();
    open();
    QWidget *card = cards().first();
    const QString title = card->findChild<ClampedLabel *>(QStringLiteral("classTitle"))->fullText();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 200));
    auto *page = qobject_cast<ExamListPlaceholderPage *>(navigator->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->enrollment().classList().classCode(), title);
    EXPECT_EQ(navigator->depth(), 2);

    // Exam counts changed while the exam list was shown: the return reloads.
    f.addExam(10, 2);
    click(page->findChild<QToolButton *>(QStringLiteral("backButton")));
    ASSERT_TRUE(waitUntil([&] { return navigator->top() == screen; }));
    click(child<QPushButton>(QStringLiteral("filterWithExams")));
    ASSERT_TRUE(waitUntil([&] { return count() == QStringLiteral("3 of 5"); }));

    // "View" opens too.
    click(cards().first()->findChild<QPushButton *>(QStringLiteral("viewClassButton")));
    EXPECT_NE(qobject_cast<ExamListPlaceholderPage *>(navigator->top()), nullptr);
    // Return, so the awaited push completes before the window goes away.
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator->top() == screen; }));
    QTest::qWait(100);  // the awaiting push resumes from the event loop
}

}  // namespace
}  // namespace test
}  // namespace veltra
