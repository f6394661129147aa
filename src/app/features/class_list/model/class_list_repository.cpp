/*
 * Loads a student's enrolments from the local database with one joined query and turns each row
 * into a model. The query text is built once and shared by all calls. A read first waits for the
 * database, then runs the query in a callback that gets the connection, and maps the rows once the
 * result is back. An exception at any of these steps goes on to whoever awaits the task.
 */
#include "features/class_list/model/class_list_repository.h"

#include "core/database/local_database.h"
#include "core/database/sql_text.h"

namespace veltra {

ClassListRepository::ClassListRepository(std::shared_ptr<LocalDatabase> database) : database_(std::move(database)) {}

ClassListRepository::~ClassListRepository() = default;

// The inner join drops an enrolment whose class list is missing or deleted. The school year and
// period are left joins with their deleted_at test inside ON, so a deleted year only leaves its
// name and code NULL; the same test in WHERE would drop the whole class list.
const QString &ClassListRepository::studentClassListsQuery() {
    // The exam count counts every live exam of the class list, whatever its schedule or the
    // student's attempts. Note exams.classlist_id against class_list_students.class_list_id.
    static const QString query = sql::withTables(QStringLiteral(
            "SELECT "
            "enrollment.id AS enrollment_id, "
            "enrollment.student_id AS student_id, "
            "enrollment.class_list_id AS class_list_id, "
            "{class_list}.id AS class_id, "
            "{class_list}.name AS class_name, "
            "{class_list}.code AS class_code, "
            "{class_list}.school_year_id AS school_year_id, "
            "{class_list}.school_period_id AS school_period_id, "
            "{class_list}.teacher_employee_id AS teacher_employee_id, "
            "{school_years}.name AS school_year_name, "
            "{school_years}.code AS school_year_code, "
            "{school_periods}.name AS school_period_name, "
            "{school_periods}.code AS school_period_code, "
            "(SELECT COUNT(*) FROM {exams} WHERE {exams}.classlist_id = {class_list}.id AND {exams}.deleted_at IS NULL) AS exam_count "
            "FROM {class_list_students} AS enrollment "
            "INNER JOIN {class_list} ON {class_list}.id = enrollment.class_list_id "
            "LEFT JOIN {school_years} ON {school_years}.id = {class_list}.school_year_id AND {school_years}.deleted_at IS NULL "
            "LEFT JOIN {school_periods} ON {school_periods}.id = {class_list}.school_period_id AND {school_periods}.deleted_at IS NULL "
            "WHERE enrollment.student_id = ? AND enrollment.deleted_at IS NULL AND {class_list}.deleted_at IS NULL "
            "ORDER BY {class_list}.code ASC, {class_list}.name ASC"));
    return query;
}

QCoro::Task<QList<ClassListEnrollmentModel>> ClassListRepository::getStudentClassLists(qint64 studentId) {
    // Tasks are bound to names before they are awaited (g++ 12 destroys temporaries of a
    // co_await expression twice when the task throws).
    auto opening = database_->database();
    auto db = co_await std::move(opening);
    // The id is captured by value, so the callback does not depend on this function's variables
    // when it runs.
    auto querying = db->run([studentId](platform::sqlite::Connection &c) {
        return c.query(studentClassListsQuery(), {QVariant::fromValue(studentId)});
    });
    const platform::sqlite::Rows rows = co_await std::move(querying);
    QList<ClassListEnrollmentModel> result;
    result.reserve(static_cast<qsizetype>(rows.size()));
    // Rows are appended in query order. A row that cannot be read throws here, so the caller gets
    // no partial list.
    for (const auto &row : rows) result.append(ClassListEnrollmentModel::fromJoinedRow(row));
    co_return result;
}

}  // namespace veltra
