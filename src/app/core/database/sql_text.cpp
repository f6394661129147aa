/*
 * Builds SQL statements whose table names are filled in from the schema constants, so that a
 * statement's text holds only placeholders.
 */
#include "core/database/sql_text.h"

#include "core/database/app_database_schema.h"

#include <initializer_list>

namespace veltra::sql {

QString withTables(QString text) {
    for (const QString *table :
         {&tables::appMetadata, &tables::syncMetadata, &tables::users, &tables::students, &tables::classList,
          &tables::classListStudents, &tables::exams, &tables::examItems, &tables::schoolPeriods,
          &tables::schoolYears, &tables::studentCredentials, &tables::rememberedCredentials, &tables::examAttempts,
          &tables::examAttemptItems, &tables::responsesLog, &tables::submissionOutbox,
          &tables::pendingCredentialRemovals}) {
        // The braces are part of the match, so a table name that is contained in a longer one
        // cannot be replaced there by mistake, and the order of the list does not matter.
        text.replace(u'{' + *table + u'}', *table);
    }
    // Checked only where Qt's assertions are compiled in; elsewhere a misspelt placeholder stays
    // in the statement.
    Q_ASSERT_X(!text.contains(u'{'), "sql::withTables", "a placeholder names no table");
    return text;
}

const QString &joinedExamSelect() {
    // Count and points are subqueries, not joins, so an exam stays one row per attempt however
    // many items it has; COALESCE turns the NULL sum of no items into 0. The user id is tested in
    // the ON clause: in a WHERE it would drop the exams this user has not attempted, which now
    // come back with NULL attempt columns.
    static const QString sql = withTables(QStringLiteral(
        "SELECT {exams}.id, {exams}.classlist_id, {exams}.school_year_id, {exams}.term, "
        "{exams}.start_date_time, {exams}.end_date_time, {exams}.time_limit, {exams}.score, "
        "{exams}.time_limit_extension, {exams}.extension_password, {exams}.exam_status_id, "
        "{exams}.transmission_status_id, "
        "(SELECT COUNT(*) FROM {exam_items} WHERE {exam_items}.exam_id = {exams}.id "
        "AND {exam_items}.deleted_at IS NULL) AS item_count, "
        "(SELECT COALESCE(SUM({exam_items}.points), 0) FROM {exam_items} WHERE {exam_items}.exam_id = {exams}.id "
        "AND {exam_items}.deleted_at IS NULL) AS total_points, "
        "attempts.user_id AS attempt_user_id, attempts.exam_status_id AS local_exam_status_id, "
        "attempts.transmission_status_id AS local_transmission_status_id, attempts.minutes_used, "
        "attempts.reopen_minutes, attempts.last_reopened_at, attempts.extension_minutes, "
        "attempts.started_at, attempts.closed_at, attempts.submitted_at, attempts.extension_started_at, "
        "attempts.updated_at AS local_updated_at "
        "FROM {exams} LEFT JOIN {exam_attempts} AS attempts ON attempts.exam_id = {exams}.id "
        "AND attempts.classlist_id = {exams}.classlist_id AND attempts.user_id = ? "));
    return sql;
}

}  // namespace veltra::sql
