/*
 * Loads the exams of one class together with the user's attempt at each, and checks typed teacher
 * passwords against the stored ones. Each request becomes a lambda handed to the database's run(),
 * and the coroutine awaits its result. Both public password checks differ only in the column name
 * they pass to one shared query. What a lambda needs is captured by value, so it holds no
 * reference to the caller's variables.
 */
#include "features/exam_list/model/exam_list_repository.h"

#include "core/database/local_database.h"
#include "core/database/sql_text.h"

#include <stdexcept>

namespace veltra {

ExamListRepository::ExamListRepository(std::shared_ptr<LocalDatabase> database) : database_(std::move(database)) {}

const QString &ExamListRepository::classExamsQuery() {
    static const QString query =
        sql::joinedExamSelect() +
        sql::withTables(QStringLiteral("WHERE {exams}.classlist_id = ? AND {exams}.deleted_at IS NULL "
                                       "ORDER BY {exams}.start_date_time ASC, {exams}.id ASC"));
    return query;
}

QCoro::Task<std::vector<ExamListItemModel>> ExamListRepository::getClassExams(qint64 classlistId, qint64 userId) {
    // A local copy of the shared pointer keeps the database alive while the work is awaited, even
    // if the repository is destroyed meanwhile.
    auto database = database_;
    auto work = database->run([classlistId, userId](LocalDatabase::Connection &c) {
        // The bind order follows the SQL text: the joined select takes the user id, and the WHERE
        // clause appended after it takes the class list id.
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
        const auto rows = c.query(sql::withTables(QStringLiteral("SELECT %1 FROM {exams} WHERE id = ? AND "
                                                                 "classlist_id = ? AND deleted_at IS NULL LIMIT 1"))
                                      .arg(column),
                                  {examId, classlistId});
        // No row means the exam is unknown, deleted or in another class; throwing keeps that
        // distinct from the false of a wrong password.
        if (rows.empty()) throw std::runtime_error("Exam not found.");
        return storedPasswordMatches(rows.front().value(column), typed);
    });
    co_return co_await std::move(work);
}

}  // namespace veltra
