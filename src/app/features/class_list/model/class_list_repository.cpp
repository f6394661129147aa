#include "features/class_list/model/class_list_repository.h"

#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"

namespace veltra {

ClassListRepository::ClassListRepository(std::shared_ptr<LocalDatabase> database) : database_(std::move(database)) {}

ClassListRepository::~ClassListRepository() = default;

const QString &ClassListRepository::studentClassListsQuery() {
    // The exam count counts every live exam of the class list, whatever its schedule or the
    // student's attempts. Note exams.classlist_id against class_list_students.class_list_id.
    static const QString sql =
        QStringLiteral(
            "SELECT "
            "enrollment.id AS enrollment_id, "
            "enrollment.student_id AS student_id, "
            "enrollment.class_list_id AS class_list_id, "
            "%2.id AS class_id, "
            "%2.name AS class_name, "
            "%2.code AS class_code, "
            "%2.school_year_id AS school_year_id, "
            "%2.school_period_id AS school_period_id, "
            "%2.teacher_employee_id AS teacher_employee_id, "
            "%3.name AS school_year_name, "
            "%3.code AS school_year_code, "
            "%4.name AS school_period_name, "
            "%4.code AS school_period_code, "
            "(SELECT COUNT(*) FROM %5 WHERE %5.classlist_id = %2.id AND %5.deleted_at IS NULL) AS exam_count "
            "FROM %1 AS enrollment "
            "INNER JOIN %2 ON %2.id = enrollment.class_list_id "
            "LEFT JOIN %3 ON %3.id = %2.school_year_id AND %3.deleted_at IS NULL "
            "LEFT JOIN %4 ON %4.id = %2.school_period_id AND %4.deleted_at IS NULL "
            "WHERE enrollment.student_id = ? AND enrollment.deleted_at IS NULL AND %2.deleted_at IS NULL "
            "ORDER BY %2.code ASC, %2.name ASC")
            .arg(tables::classListStudents, tables::classList, tables::schoolYears, tables::schoolPeriods,
                 tables::exams);
    return sql;
}

QCoro::Task<QList<ClassListEnrollmentModel>> ClassListRepository::getStudentClassLists(qint64 studentId) {
    // Tasks are bound to names before they are awaited (g++ 12 destroys temporaries of a
    // co_await expression twice when the task throws).
    auto opening = database_->database();
    auto db = co_await std::move(opening);
    auto querying = db->run([studentId](platform::sqlite::Connection &c) {
        return c.query(studentClassListsQuery(), {QVariant::fromValue(studentId)});
    });
    const platform::sqlite::Rows rows = co_await std::move(querying);
    QList<ClassListEnrollmentModel> result;
    result.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto &row : rows) result.append(ClassListEnrollmentModel::fromJoinedRow(row));
    co_return result;
}

}  // namespace veltra
