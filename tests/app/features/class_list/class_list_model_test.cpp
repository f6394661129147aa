/*
 * Checks how a joined row becomes a class list or enrolment model, with no database involved.
 * rowWith makes a valid row with one column changed or left out, and the tests pass such rows to
 * fromJoinedRow. Strictness differs by column: a required id throws when it is missing or not an
 * integer, a text column throws on another type but accepts null, and an optional integer or the
 * exam count falls back to none or zero. The last test covers the display texts derived from the
 * parsed fields.
 */
#include "core/database/reading_rules.h"
#include "features/class_list/model/class_list_enrollment_model.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace veltra {
namespace {

using platform::sqlite::Row;

// rowWith pairs these names with its default values by index, so a column added here needs a
// default at the same position.
const QStringList kColumns{"enrollment_id", "student_id",          "class_list_id",    "class_id",
                           "class_name",    "class_code",          "school_year_id",   "school_period_id",
                           "teacher_employee_id", "school_year_name", "school_year_code", "school_period_name",
                           "school_period_code",  "exam_count"};

// A valid row with one column replaced (or dropped when `drop` is set).
Row rowWith(const QString &column, const QVariant &value, bool drop = false) {
    QStringList columns;
    QVariantList values;
    const QVariantList defaults{qint64(1), qint64(7), qint64(3), qint64(3), QStringLiteral("Math"),
                                QStringLiteral("M-1"), qint64(1), qint64(2), qint64(42), QStringLiteral("SY"),
                                QStringLiteral("SYC"), QStringLiteral("P"), QStringLiteral("PC"), qint64(4)};
    for (int i = 0; i < kColumns.size(); ++i) {
        // Dropping skips the name and the value together, which keeps both lists the same length.
        // A column name that is not in kColumns changes nothing, so a misspelt one would silently
        // test the valid row.
        if (kColumns[i] == column && drop) continue;
        columns << kColumns[i];
        values << (kColumns[i] == column ? value : defaults[i]);
    }
    return Row(std::make_shared<const QStringList>(columns), values);
}

TEST(ClassListModelTest, RequiredIdsMustBeIntegers) {
    for (const QString column : {"class_id", "enrollment_id", "student_id", "class_list_id"}) {
        SCOPED_TRACE(column.toStdString());
        // A missing column and a null value are separate inputs, and both must throw for a
        // required id.
        EXPECT_THROW(ClassListEnrollmentModel::fromJoinedRow(rowWith(column, {}, true)), reading::ValueReadError);
        EXPECT_THROW(ClassListEnrollmentModel::fromJoinedRow(rowWith(column, QVariant())), reading::ValueReadError);
        EXPECT_THROW(ClassListEnrollmentModel::fromJoinedRow(rowWith(column, QStringLiteral("12a"))), reading::ValueReadError);
        // A real number is refused even when it is whole, and below a blob is refused even when
        // its bytes spell a digit.
        EXPECT_THROW(ClassListEnrollmentModel::fromJoinedRow(rowWith(column, 5.0)), reading::ValueReadError);
        EXPECT_THROW(ClassListEnrollmentModel::fromJoinedRow(rowWith(column, QByteArray("5"))), reading::ValueReadError);
        // Text is accepted if all of it is a signed integer. The sign is not restricted, so "-12"
        // passes while "12a" above does not.
        EXPECT_NO_THROW(ClassListEnrollmentModel::fromJoinedRow(rowWith(column, QStringLiteral("-12"))));
    }
    // A leading plus is read as a sign, so "+15" gives 15.
    const auto parsed = ClassListEnrollmentModel::fromJoinedRow(rowWith("class_id", QStringLiteral("+15")));
    EXPECT_EQ(parsed.classList.classId, 15);
}

TEST(ClassListModelTest, TextColumnsMustBeTextOrAbsent) {
    for (const QString column : {"class_name", "class_code", "school_year_name", "school_year_code",
                                 "school_period_name", "school_period_code"}) {
        SCOPED_TRACE(column.toStdString());
        EXPECT_THROW(ClassListModel::fromJoinedRow(rowWith(column, QByteArray("x"))), reading::ValueReadError);
        // An integer is not converted to text; it throws just as a blob does.
        EXPECT_THROW(ClassListModel::fromJoinedRow(rowWith(column, qint64(3))), reading::ValueReadError);
        EXPECT_NO_THROW(ClassListModel::fromJoinedRow(rowWith(column, QVariant())));
    }
    // A missing text column reads as absent, unlike a missing required id.
    EXPECT_EQ(ClassListModel::fromJoinedRow(rowWith("class_code", {}, true)).classCode, std::nullopt);
}

TEST(ClassListModelTest, OptionalIntegersAndCountReadAsNoneOrZeroWhenNotIntegers) {
    // One input is tried on both kinds of column: id is what an optional integer column must give,
    // count is what exam_count must give.
    struct Case {
        QVariant value;
        std::optional<qint64> id;
        qint64 count;
    };
    // Text is not trimmed, so " 5" is no integer, and the twenty-digit number is beyond the qint64
    // range and counts as none instead of wrapping. A negative count is passed on as it is, so -3
    // stays -3.
    const Case cases[] = {
        {QVariant(), std::nullopt, 0},           {QStringLiteral("abc"), std::nullopt, 0},
        {QStringLiteral("5.0"), std::nullopt, 0}, {5.0, std::nullopt, 0},
        {QStringLiteral(" 5"), std::nullopt, 0},  {QStringLiteral("99999999999999999999"), std::nullopt, 0},
        {QStringLiteral("12"), 12, 12},           {qint64(-3), -3, -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        for (const QString column : {"school_year_id", "school_period_id", "teacher_employee_id"}) {
            const auto m = ClassListModel::fromJoinedRow(rowWith(column, c.value));
            // Picks the field that belongs to the column under test; the last branch stands for
            // teacher_employee_id.
            const std::optional<qint64> read = column == "school_year_id"     ? m.schoolYearId
                                               : column == "school_period_id" ? m.schoolPeriodId
                                                                              : m.teacherEmployeeId;
            EXPECT_EQ(read, c.id) << column.toStdString();
        }
        EXPECT_EQ(ClassListEnrollmentModel::fromJoinedRow(rowWith("exam_count", c.value)).examCount, c.count);
    }
    // A missing exam_count column also reads as zero.
    EXPECT_EQ(ClassListEnrollmentModel::fromJoinedRow(rowWith("exam_count", {}, true)).examCount, 0);
}

TEST(ClassListModelTest, DisplayValuesTakeTheFirstNonBlankValueUntrimmed) {
    struct Case {
        QVariant name, code;
        std::optional<QString> display;
    };
    // Blankness only decides which value is chosen; the chosen one keeps its spaces. " Year 1 "
    // comes back whole, "   " gives way to the code, and a tab with a blank code leaves nothing to
    // show.
    const Case cases[] = {
        {QStringLiteral(" Year 1 "), QStringLiteral("Y1"), QStringLiteral(" Year 1 ")},
        {QStringLiteral("   "), QStringLiteral("Y1"), QStringLiteral("Y1")},
        {QStringLiteral(""), QStringLiteral(" Y1"), QStringLiteral(" Y1")},
        {QVariant(), QStringLiteral("Y1"), QStringLiteral("Y1")},
        {QStringLiteral("\t"), QStringLiteral(" "), std::nullopt},
        {QVariant(), QVariant(), std::nullopt},
    };
    for (const Case &c : cases) {
        auto row = rowWith("school_year_name", c.name);
        QVariantList values;
        // rowWith changes a single column, so the code is replaced by copying the values in column
        // order into a second row.
        for (const QString &col : row.columns()) values << (col == "school_year_code" ? c.code : row.value(col));
        const auto m = ClassListModel::fromJoinedRow(Row(std::make_shared<const QStringList>(row.columns()), values));
        EXPECT_EQ(m.schoolYearDisplay(), c.display) << c.name.toString().toStdString();
    }
    // The period follows the same rule: a blank name gives the default code "PC".
    const auto period = ClassListModel::fromJoinedRow(rowWith("school_period_name", QStringLiteral(" ")));
    EXPECT_EQ(period.schoolPeriodDisplay(), QStringLiteral("PC"));
    // The teacher text is built from the id alone, so without an id there is no text.
    EXPECT_EQ(ClassListModel::fromJoinedRow(rowWith("teacher_employee_id", qint64(42))).teacherDisplay(),
              QStringLiteral("Teacher ID 42"));
    EXPECT_EQ(ClassListModel::fromJoinedRow(rowWith("teacher_employee_id", QVariant())).teacherDisplay(), std::nullopt);
}

}  // namespace
}  // namespace veltra
