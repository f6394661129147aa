#include "features/auth/model/user_model.h"

namespace veltra {

UserModel::UserModel(qint64 id, std::optional<QString> userCode, std::optional<QString> username,
                     StudentModel student)
    : id_(id), userCode_(std::move(userCode)), username_(std::move(username)), student_(std::move(student)) {}

UserModel UserModel::fromJson(const platform::sqlite::Row &row, StudentModel student) {
    using namespace model_detail;
    return UserModel(wholeNumber(row.value(QStringLiteral("id")), "users.id"),
                     optionalText(row.value(QStringLiteral("user_code"))),
                     optionalText(row.value(QStringLiteral("username"))), std::move(student));
}

}  // namespace veltra
