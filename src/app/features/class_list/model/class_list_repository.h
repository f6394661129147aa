#pragma once

#include "features/class_list/model/class_list_enrollment_model.h"

#include <QCoroTask>
#include <QList>

#include <memory>

namespace veltra {

class LocalDatabase;

// Which class lists a student is enrolled in, read from the local database only.
class ClassListRepository {
public:
    explicit ClassListRepository(std::shared_ptr<LocalDatabase> database);
    virtual ~ClassListRepository();

    // The student's live enrolments in live class lists, ordered by class code, then name.
    // `studentId` is the students id, not the account's. Database and row-reading errors reach
    // the caller.
    virtual QCoro::Task<QList<ClassListEnrollmentModel>> getStudentClassLists(qint64 studentId);

    // The query text, with the student id as its only positional parameter.
    static const QString &studentClassListsQuery();

private:
    std::shared_ptr<LocalDatabase> database_;
};

}  // namespace veltra
