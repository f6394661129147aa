/*
 * Runs the student class list query against a TestDatabase and checks which enrolments come back,
 * what is joined to them, how exams are counted and how the result is ordered. Each test fills the
 * tables it needs, then calls getStudentClassLists and blocks in waitFor until the result or an
 * exception arrives. Most rows belong to student 7, and a row is soft-deleted by giving it
 * kDeleted. One test runs the query text directly to pin the names and order of its columns.
 */
#include "class_list_fixture.h"

#include "core/database/app_database_schema.h"
#include "features/class_list/model/class_list_repository.h"

#include <gtest/gtest.h>

namespace veltra::test {
namespace {

const QVariant kDeleted = QStringLiteral("2026-01-05T10:00:00.000");

QStringList codesOf(const QList<ClassListEnrollmentModel> &lists) {
    QStringList out;
    for (const auto &e : lists) out << e.classList.classCode.value_or(QStringLiteral("<none>"));
    return out;
}

TEST(ClassListRepositoryTest, ReturnsOnlyLiveEnrolmentsInLiveClassListsOfTheStudent) {
    TestDatabase f;
    f.addClass({1, QStringLiteral("Biology"), QStringLiteral("BIO-1")});
    f.addClass({2, QStringLiteral("Old"), QStringLiteral("OLD-1"), {}, {}, {}, kDeleted});  // soft-deleted class
    f.addClass({3, QStringLiteral("Chemistry"), QStringLiteral("CHE-1")});
    // The arguments are enrolment, class list and student id. Each enrolment after this one breaks
    // exactly one condition, so a filter lost from the query adds one extra row below.
    f.enrol(10, 1, 7);
    f.enrol(11, 2, 7);            // class list soft-deleted
    f.enrol(12, 99, 7);           // no such class list
    f.enrol(13, 3, 7, kDeleted);  // enrolment soft-deleted
    f.enrol(14, 3, 8);            // another student

    ClassListRepository repo(f.database);
    const auto lists = test::waitFor(repo.getStudentClassLists(7));
    // A fatal check, because the lines below index the list.
    ASSERT_EQ(lists.size(), 1);
    // Enrolment id 10 differs from class id 1, so a mix-up of the two columns would show.
    EXPECT_EQ(lists[0].enrollmentId, 10);
    EXPECT_EQ(lists[0].studentId, 7);
    EXPECT_EQ(lists[0].classListId, 1);
    EXPECT_EQ(lists[0].classList.classId, 1);
    EXPECT_EQ(lists[0].classList.className, QStringLiteral("Biology"));

    // A student without enrolments gets an empty list, not an error.
    EXPECT_TRUE(test::waitFor(repo.getStudentClassLists(12345)).isEmpty());
}

TEST(ClassListRepositoryTest, JoinsSchoolYearAndPeriodUnlessSoftDeleted) {
    TestDatabase f;
    f.addSchoolYear(1, QStringLiteral("SY2025"), QStringLiteral("School Year 2025-2026"));
    f.addSchoolYear(2, QStringLiteral("SY2024"), QStringLiteral("School Year 2024-2025"), kDeleted);
    f.addSchoolYear(3, QStringLiteral("SY-CODE"), QStringLiteral("   "));  // blank name
    f.addSchoolPeriod(1, QStringLiteral("SEM1"), QStringLiteral("First Semester"));
    f.addSchoolPeriod(2, QStringLiteral("SEM2"), QVariant());  // no name
    f.addClass({1, QStringLiteral("A"), QStringLiteral("C1"), 1, 1, 42});
    // Class 2 combines a soft-deleted year, a period without a name and no teacher.
    f.addClass({2, QStringLiteral("B"), QStringLiteral("C2"), 2, 2, {}});
    f.addClass({3, QStringLiteral("C"), QStringLiteral("C3"), 3, 77, {}});  // period 77 does not exist
    f.enrol(1, 1, 7);
    f.enrol(2, 2, 7);
    f.enrol(3, 3, 7);

    const auto lists = test::waitFor(ClassListRepository(f.database).getStudentClassLists(7));
    // All three must come back: a deleted year or a period that does not exist may empty the
    // joined fields but must not drop the class list. The codes C1 to C3 fix the order used by the
    // indexes below.
    ASSERT_EQ(lists.size(), 3);
    const ClassListModel &live = lists[0].classList;
    EXPECT_EQ(live.schoolYearDisplay(), QStringLiteral("School Year 2025-2026"));
    EXPECT_EQ(live.schoolPeriodDisplay(), QStringLiteral("First Semester"));
    EXPECT_EQ(live.teacherDisplay(), QStringLiteral("Teacher ID 42"));

    const ClassListModel &deletedYear = lists[1].classList;
    // Only the joined name and code disappear with the deleted year; the id comes from the class
    // list row itself.
    EXPECT_EQ(deletedYear.schoolYearId, 2) << "the class list's own column stays";
    EXPECT_EQ(deletedYear.schoolYearName, std::nullopt);
    EXPECT_EQ(deletedYear.schoolYearDisplay(), std::nullopt);
    EXPECT_EQ(deletedYear.schoolPeriodDisplay(), QStringLiteral("SEM2")) << "absent name falls back to the code";
    EXPECT_EQ(deletedYear.teacherDisplay(), std::nullopt);

    const ClassListModel &blank = lists[2].classList;
    // The blank name of year 3 is passed over in favour of its code.
    EXPECT_EQ(blank.schoolYearDisplay(), QStringLiteral("SY-CODE"));
    // The id 77 is kept although nothing matches it, so an id being present does not promise a
    // display text.
    EXPECT_EQ(blank.schoolPeriodId, 77);
    EXPECT_EQ(blank.schoolPeriodDisplay(), std::nullopt);
}

TEST(ClassListRepositoryTest, CountsLiveExamsOfEachClassList) {
    TestDatabase f;
    f.addClass({1, QStringLiteral("A"), QStringLiteral("C1")});
    f.addClass({2, QStringLiteral("B"), QStringLiteral("C2")});
    f.addClass({3, QStringLiteral("C"), QStringLiteral("C3")});
    f.enrol(1, 1, 7);
    f.enrol(2, 2, 7);
    f.enrol(3, 3, 7);
    // The arguments are exam id and class list id.
    f.addExam(1, 1);
    f.addExam(2, 1);
    f.addExam(3, 1, {{"deleted_at", kDeleted}});
    f.addExam(4, 2, {{"deleted_at", kDeleted}});  // only deleted exams
    f.addExam(5, 4);            // a class list the student is not in

    const auto lists = test::waitFor(ClassListRepository(f.database).getStudentClassLists(7));
    ASSERT_EQ(lists.size(), 3);
    // Class 1 has three exams, one of them deleted, which leaves 2. Class 2 with only deleted
    // exams and class 3 with none both stay in the list with 0.
    EXPECT_EQ(lists[0].examCount, 2);
    EXPECT_EQ(lists[1].examCount, 0);
    EXPECT_EQ(lists[2].examCount, 0);
}

TEST(ClassListRepositoryTest, OrdersByCodeInByteOrderWithAbsentCodesFirstThenByName) {
    TestDatabase f;
    // Classes 1 and 5 share the code "a", and class 5 must come first because "b-name" sorts
    // before "zeta". Their ids run the other way, so plain id order would fail.
    f.addClass({1, QStringLiteral("zeta"), QStringLiteral("a")});
    f.addClass({2, QStringLiteral("beta"), QVariant()});
    f.addClass({3, QStringLiteral("alpha"), QVariant()});
    f.addClass({4, QStringLiteral("x"), QStringLiteral("B")});
    f.addClass({5, QStringLiteral("b-name"), QStringLiteral("a")});
    f.addClass({6, QStringLiteral("y"), QStringLiteral("")});
    // Enrolment ids 101 to 106 rise with the class ids, so the expected order cannot arise from
    // insertion order either.
    for (qint64 id = 1; id <= 6; ++id) f.enrol(100 + id, id, 7);

    const auto lists = test::waitFor(ClassListRepository(f.database).getStudentClassLists(7));
    QList<qint64> ids;
    for (const auto &e : lists) ids << e.classList.classId;
    // NULL codes first (alpha before beta), then "", then upper-case B before lower-case a,
    // ties on "a" by name.
    EXPECT_EQ(ids, (QList<qint64>{3, 2, 6, 4, 5, 1})) << codesOf(lists).join(u',').toStdString();
}

TEST(ClassListRepositoryTest, ResultColumnsAreNamedAndOrderedForTheRowReaders) {
    TestDatabase f;
    f.addClass({1, QStringLiteral("A"), QStringLiteral("C1")});
    f.enrol(1, 1, 7);
    // Bypasses getStudentClassLists to see the raw rows, with student id 7 bound as the query's
    // one parameter.
    const auto rows = test::waitFor(f.database->run([](platform::sqlite::Connection &c) {
        return c.query(ClassListRepository::studentClassListsQuery(), {qint64(7)});
    }));
    ASSERT_EQ(rows.size(), 1u);
    // An exact comparison, so renaming, adding or moving a result column fails here. The model
    // tests build their rows with the same names in the same order.
    EXPECT_EQ(rows[0].columns(),
              (QStringList{"enrollment_id", "student_id", "class_list_id", "class_id", "class_name", "class_code",
                           "school_year_id", "school_period_id", "teacher_employee_id", "school_year_name",
                           "school_year_code", "school_period_name", "school_period_code", "exam_count"}));
}

TEST(ClassListRepositoryTest, DatabaseErrorsReachTheCaller) {
    TestDatabase f;
    // The query counts exams, so without that table it fails, and waitFor must pass the exception
    // on instead of returning an empty list.
    f.execute(QStringLiteral("DROP TABLE %1").arg(tables::exams));
    EXPECT_THROW(test::waitFor(ClassListRepository(f.database).getStudentClassLists(7)), std::exception);
}

}  // namespace
}  // namespace veltra::test
