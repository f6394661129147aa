/*
 * Builds an enrolment together with its class list from one row of a joined query.
 */
#include "features/class_list/model/class_list_enrollment_model.h"

#include "core/database/reading_rules.h"

namespace veltra {

ClassListEnrollmentModel ClassListEnrollmentModel::fromJoinedRow(const platform::sqlite::Row &row) {
    using namespace reading;
    const auto required = [&row](const QString &column) { return requiredInt(row.value(column), column); };
    ClassListEnrollmentModel m;
    m.enrollmentId = required(QStringLiteral("enrollment_id"));
    m.studentId = required(QStringLiteral("student_id"));
    m.classListId = required(QStringLiteral("class_list_id"));
    // Reads the same row again, so the query must also deliver the class columns, class_id above
    // all.
    m.classList = ClassListModel::fromJoinedRow(row);
    m.examCount = intValue(row.value(QStringLiteral("exam_count")));
    return m;
}

}  // namespace veltra
