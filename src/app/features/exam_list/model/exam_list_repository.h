/*
 * Declares asynchronous access to the exams of a class and to their password checks. Results
 * arrive through awaited tasks, and the public task methods are virtual so that a subclass can
 * replace them.
 */
#pragma once

#include "features/exam_list/model/exam_list_item_model.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace veltra {

class LocalDatabase;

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

    // Shared, because each running task holds its own copy while it waits.
    std::shared_ptr<LocalDatabase> database_;
};

}  // namespace veltra
