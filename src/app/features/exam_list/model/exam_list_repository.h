#pragma once

#include "features/exam_list/model/exam_list_item_model.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace veltra {

class LocalDatabase;

namespace exam_sql {
// Replaces {exams}, {exam_items}, {exam_attempts}, {exam_attempt_items}, {responses_log} and
// {submission_outbox} with the table-name constants.
QString withTables(QString sql);
// The exam row left-joined with one user's attempt; first parameter: the user id.
// The caller appends its WHERE clause.
const QString &joinedExamSelect();
}  // namespace exam_sql

class ExamListRepository {
public:
    explicit ExamListRepository(std::shared_ptr<LocalDatabase> database);
    virtual ~ExamListRepository() = default;

    virtual QCoro::Task<std::vector<ExamListItemModel>> getClassExams(qint64 classlistId, qint64 userId);
    // Its SQL, bound to user id and class list id (for the benchmark).
    static const QString &classExamsQuery();
    virtual QCoro::Task<bool> examPasswordMatches(qint64 classlistId, qint64 examId, QString password);
    virtual QCoro::Task<bool> reopenPasswordMatches(qint64 classlistId, qint64 examId, QString password);

private:
    QCoro::Task<bool> passwordMatches(qint64 classlistId, QString column, qint64 examId, QString typed);

    std::shared_ptr<LocalDatabase> database_;
};

}  // namespace veltra
