#pragma once

#include "features/class_list/model/class_list_model.h"

#include <QMetaType>

namespace veltra {

// One enrolment of the student in a class list, read from the same joined row as its class list.
struct ClassListEnrollmentModel {
    // Throws reading::ValueReadError when the row cannot be read.
    static ClassListEnrollmentModel fromJoinedRow(const platform::sqlite::Row &row);

    bool operator==(const ClassListEnrollmentModel &) const = default;

    qint64 enrollmentId = 0;
    qint64 studentId = 0;
    qint64 classListId = 0;
    ClassListModel classList;
    qint64 examCount = 0;
};

}  // namespace veltra

Q_DECLARE_METATYPE(veltra::ClassListEnrollmentModel)
