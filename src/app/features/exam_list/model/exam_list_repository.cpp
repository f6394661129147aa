#include "features/exam_list/model/exam_list_repository.h"

#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"

#include <stdexcept>

namespace veltra {

namespace exam_sql {

QString withTables(QString sql) {
    sql.replace(QStringLiteral("{exams}"), tables::exams);
    sql.replace(QStringLiteral("{exam_items}"), tables::examItems);
    sql.replace(QStringLiteral("{exam_attempts}"), tables::examAttempts);
    sql.replace(QStringLiteral("{exam_attempt_items}"), tables::examAttemptItems);
    sql.replace(QStringLiteral("{responses_log}"), tables::responsesLog);
    sql.replace(QStringLiteral("{submission_outbox}"), tables::submissionOutbox);
    return sql;
}

const QString &joinedExamSelect() {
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

}  // namespace exam_sql

ExamListRepository::ExamListRepository(std::shared_ptr<LocalDatabase> database) : database_(std::move(database)) {}

const QString &ExamListRepository::classExamsQuery() {
    static const QString sql =
        exam_sql::joinedExamSelect() +
        exam_sql::withTables(QStringLiteral("WHERE {exams}.classlist_id = ? AND {exams}.deleted_at IS NULL "
                                            "ORDER BY {exams}.start_date_time ASC, {exams}.id ASC"));
    return sql;
}

QCoro::Task<std::vector<ExamListItemModel>> ExamListRepository::getClassExams(qint64 classlistId, qint64 userId) {
    auto database = database_;
    auto work = database->run([classlistId, userId](LocalDatabase::Connection &c) {
        const auto rows = c.query(classExamsQuery(), {userId, classlistId});
        std::vector<ExamListItemModel> exams;
        exams.reserve(rows.size());
        for (const auto &row : rows) exams.push_back(ExamListItemModel::fromJoinedRow(row));
        return exams;
    });
    co_return co_await std::move(work);
}

QCoro::Task<bool> ExamListRepository::examPasswordMatches(qint64 classlistId, qint64 examId, QString password) {
    auto work = passwordMatches(classlistId, QStringLiteral("exam_password"), examId, std::move(password));
    co_return co_await std::move(work);
}

QCoro::Task<bool> ExamListRepository::reopenPasswordMatches(qint64 classlistId, qint64 examId, QString password) {
    auto work = passwordMatches(classlistId, QStringLiteral("reopen_password"), examId, std::move(password));
    co_return co_await std::move(work);
}

QCoro::Task<bool> ExamListRepository::passwordMatches(qint64 classlistId, QString column, qint64 examId,
                                                      QString typed) {
    auto database = database_;
    // The bcrypt check runs on the database worker too, so the interface never waits on it.
    auto work = database->run([classlistId, column, examId, typed](LocalDatabase::Connection &c) {
        // column is one of two constants of this file.
        const auto rows = c.query(QStringLiteral("SELECT %1 FROM %2 WHERE id = ? AND classlist_id = ? AND "
                                                 "deleted_at IS NULL LIMIT 1")
                                      .arg(column, tables::exams),
                                  {examId, classlistId});
        if (rows.empty()) throw std::runtime_error("Exam not found.");
        return storedPasswordMatches(rows.front().value(column), typed);
    });
    co_return co_await std::move(work);
}

}  // namespace veltra
