#include "features/class_list/model/class_list_enrollment_model.h"

#include "core/database/reading_rules.h"

namespace veltra {

ClassListEnrollmentModel ClassListEnrollmentModel::fromJoinedRow(const platform::sqlite::Row &row) {
    using namespace reading;
    const auto required = [&row](const QString &column) { return requiredInt(row.value(column), column); };
    ClassListEnrollmentModel m;
    m.enrollmentId_ = required(QStringLiteral("enrollment_id"));
    m.studentId_ = required(QStringLiteral("student_id"));
    m.classListId_ = required(QStringLiteral("class_list_id"));
    m.classList_ = ClassListModel::fromJoinedRow(row);
    m.examCount_ = intValue(row.value(QStringLiteral("exam_count")));
    return m;
}

}  // namespace veltra
