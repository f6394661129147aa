/*
 * Feeds a hand-built row through ClassListEnrollmentModel::fromJoinedRow, so tests without a
 * database still get models parsed from a row.
 */
#include "class_list_fixture.h"

namespace veltra::test {

ClassListEnrollmentModel enrollmentRow(qint64 id, std::optional<QString> code, std::optional<QString> name,
                                       qint64 examCount) {
    auto columns = std::make_shared<const QStringList>(QStringList{
        QStringLiteral("enrollment_id"), QStringLiteral("student_id"), QStringLiteral("class_list_id"),
        QStringLiteral("class_id"), QStringLiteral("class_name"), QStringLiteral("class_code"),
        QStringLiteral("exam_count")});
    // An absent value becomes an invalid QVariant, which stays distinct from an empty string.
    const auto text = [](const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); };
    // Values pair with the column names by position, so name goes before code here although the
    // parameters come the other way round. The one id serves as enrolment, class list and class
    // id.
    return ClassListEnrollmentModel::fromJoinedRow(platform::sqlite::Row(
        columns, {QVariant(id), QVariant(qint64(7)), QVariant(id), QVariant(id), text(name), text(code),
                  QVariant(examCount)}));
}

}  // namespace veltra::test
