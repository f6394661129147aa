/*
 * Reads a class list from a joined row and derives the texts to display from it. Names are
 * preferred over codes, and a display method returns nullopt when it has nothing to show, leaving
 * the substitute to its caller.
 */
#include "features/class_list/model/class_list_model.h"

#include "core/database/reading_rules.h"

namespace veltra {

namespace {
// The first value that is present and not blank, untrimmed.
std::optional<QString> firstNotEmpty(const std::optional<QString> &first, const std::optional<QString> &second) {
    // Blank counts as missing: a name of two spaces with the code "A1" gives "A1", but " A1 "
    // comes back with its spaces.
    if (first && !first->trimmed().isEmpty()) return first;
    if (second && !second->trimmed().isEmpty()) return second;
    return std::nullopt;
}
}  // namespace

ClassListModel ClassListModel::fromJoinedRow(const platform::sqlite::Row &row) {
    using namespace reading;
    const auto text = [&row](const QString &column) { return optionalText(row.value(column), column); };
    ClassListModel m;
    // The only column read here with requiredInt; the others go through the optional readers.
    m.classId = requiredInt(row.value(QStringLiteral("class_id")), QStringLiteral("class_id"));
    m.className = text(QStringLiteral("class_name"));
    m.classCode = text(QStringLiteral("class_code"));
    m.schoolYearId = tryParseInt(row.value(QStringLiteral("school_year_id")));
    m.schoolPeriodId = tryParseInt(row.value(QStringLiteral("school_period_id")));
    m.teacherEmployeeId = tryParseInt(row.value(QStringLiteral("teacher_employee_id")));
    m.schoolYearName = text(QStringLiteral("school_year_name"));
    m.schoolYearCode = text(QStringLiteral("school_year_code"));
    m.schoolPeriodName = text(QStringLiteral("school_period_name"));
    m.schoolPeriodCode = text(QStringLiteral("school_period_code"));
    return m;
}

std::optional<QString> ClassListModel::schoolYearDisplay() const {
    return firstNotEmpty(schoolYearName, schoolYearCode);
}

std::optional<QString> ClassListModel::schoolPeriodDisplay() const {
    return firstNotEmpty(schoolPeriodName, schoolPeriodCode);
}

std::optional<QString> ClassListModel::teacherDisplay() const {
    // Only the employee id is available, so id 42 is shown as "Teacher ID 42".
    if (!teacherEmployeeId) return std::nullopt;
    return QStringLiteral("Teacher ID ") + QString::number(*teacherEmployeeId);
}

}  // namespace veltra
