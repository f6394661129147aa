#include "features/auth/model/student_model.h"

#include "core/database/reading_rules.h"

#include <QStringList>

namespace veltra {

StudentModel::StudentModel(qint64 id, std::optional<QString> prefix, std::optional<QString> suffix,
                           std::optional<QString> firstName, std::optional<QString> middleName,
                           std::optional<QString> lastName, std::optional<QString> userCode)
    : id_(id), prefix_(std::move(prefix)), suffix_(std::move(suffix)), firstName_(std::move(firstName)),
      middleName_(std::move(middleName)), lastName_(std::move(lastName)), userCode_(std::move(userCode)) {}

StudentModel StudentModel::fromJson(const platform::sqlite::Row &row) {
    using namespace reading;
    return StudentModel(requiredInt(row.value(QStringLiteral("id")), QStringLiteral("students.id")),
                        textForm(row.value(QStringLiteral("prefix"))),
                        textForm(row.value(QStringLiteral("suffix"))),
                        textForm(row.value(QStringLiteral("first_name"))),
                        textForm(row.value(QStringLiteral("middle_name"))),
                        textForm(row.value(QStringLiteral("last_name"))),
                        textForm(row.value(QStringLiteral("user_code"))));
}

QString StudentModel::displayName() const {
    QStringList parts;
    for (const auto *part : {&prefix_, &firstName_, &middleName_, &lastName_, &suffix_}) {
        if (part->has_value() && !(*part)->trimmed().isEmpty()) parts << **part;
    }
    return parts.join(u' ');
}

}  // namespace veltra
