#include "features/class_list/model/class_list_enrollment_model.h"

namespace veltra {

ClassListEnrollmentModel ClassListEnrollmentModel::fromJoinedRow(const platform::sqlite::Row &row) {
    using namespace class_list_values;
    ClassListEnrollmentModel m;
    m.enrollmentId_ = requiredInt(row, QStringLiteral("enrollment_id"));
    m.studentId_ = requiredInt(row, QStringLiteral("student_id"));
    m.classListId_ = requiredInt(row, QStringLiteral("class_list_id"));
    m.classList_ = ClassListModel::fromJoinedRow(row);
    m.examCount_ = tryParseInt(row.value(QStringLiteral("exam_count"))).value_or(0);
    return m;
}

}  // namespace veltra
