#pragma once

#include "features/auth/model/student_model.h"

#include <QMetaType>

namespace veltra {

// The signed-in account. `id` is the users id, which keys exams, access and attempts.
class UserModel {
public:
    UserModel() = default;
    UserModel(qint64 id, std::optional<QString> userCode, std::optional<QString> username, StudentModel student);

    // From a users row and its student; throws reading::ValueReadError when `id` is not a whole
    // number.
    static UserModel fromJson(const platform::sqlite::Row &row, StudentModel student);

    qint64 id() const { return id_; }
    const std::optional<QString> &userCode() const { return userCode_; }
    const std::optional<QString> &username() const { return username_; }
    const StudentModel &student() const { return student_; }

private:
    qint64 id_ = 0;
    std::optional<QString> userCode_;
    std::optional<QString> username_;
    StudentModel student_;
};

}  // namespace veltra

Q_DECLARE_METATYPE(veltra::UserModel)
