#pragma once

#include "features/auth/model/student_model.h"

#include <QMetaType>

namespace veltra {

// The signed-in account. `id` is the users id, which keys exams, access and attempts.
struct UserModel {
    // From a users row and its student; throws reading::ValueReadError when `id` is not a whole
    // number.
    static UserModel fromJson(const platform::sqlite::Row &row, StudentModel student);

    qint64 id = 0;
    std::optional<QString> userCode;
    std::optional<QString> username;
    StudentModel student;
};

}  // namespace veltra

Q_DECLARE_METATYPE(veltra::UserModel)
