#include "features/auth/model/user_model.h"

#include "core/database/reading_rules.h"

namespace veltra {

UserModel::UserModel(qint64 id, std::optional<QString> userCode, std::optional<QString> username,
                     StudentModel student)
    : id_(id), userCode_(std::move(userCode)), username_(std::move(username)), student_(std::move(student)) {}

UserModel UserModel::fromJson(const platform::sqlite::Row &row, StudentModel student) {
    using namespace reading;
    return UserModel(requiredInt(row.value(QStringLiteral("id")), QStringLiteral("users.id")),
                     textForm(row.value(QStringLiteral("user_code"))),
                     textForm(row.value(QStringLiteral("username"))), std::move(student));
}

}  // namespace veltra
