#pragma once

#include "features/class_list/model/class_list_model.h"

#include <QMetaType>

namespace veltra {

// One enrolment of the student in a class list, read from the same joined row as its class list.
class ClassListEnrollmentModel {
public:
    ClassListEnrollmentModel() = default;

    // Throws reading::ValueReadError when the row cannot be read.
    static ClassListEnrollmentModel fromJoinedRow(const platform::sqlite::Row &row);

    qint64 enrollmentId() const { return enrollmentId_; }
    qint64 studentId() const { return studentId_; }
    qint64 classListId() const { return classListId_; }
    const ClassListModel &classList() const { return classList_; }
    qint64 examCount() const { return examCount_; }

private:
    qint64 enrollmentId_ = 0;
    qint64 studentId_ = 0;
    qint64 classListId_ = 0;
    ClassListModel classList_;
    qint64 examCount_ = 0;
};

}  // namespace veltra

Q_DECLARE_METATYPE(veltra::ClassListEnrollmentModel)
