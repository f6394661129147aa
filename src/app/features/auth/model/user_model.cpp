/*
 * Combines a users row with an already built student into one account value.
 */
#include "features/auth/model/user_model.h"

#include "core/database/reading_rules.h"

namespace veltra {

UserModel UserModel::fromJson(const platform::sqlite::Row &row, StudentModel student) {
    using namespace reading;
    // Positional: the order has to match the member order in UserModel.
    return UserModel{requiredInt(row.value(QStringLiteral("id")), QStringLiteral("users.id")),
                     textForm(row.value(QStringLiteral("user_code"))),
                     textForm(row.value(QStringLiteral("username"))), std::move(student)};
}

}  // namespace veltra
