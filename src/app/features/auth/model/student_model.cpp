#include "features/auth/model/student_model.h"

#include "core/config/app_config.h"

#include <QStringList>

#include <stdexcept>

namespace veltra {

namespace model_detail {

std::optional<QString> optionalText(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

qint64 wholeNumber(const QVariant &value, const char *what) {
    const auto parsed = AppConfig::parseWholeNumber(value.isNull() ? QString() : value.toString());
    if (!parsed) throw std::invalid_argument(std::string(what) + " is not a whole number");
    return *parsed;
}

}  // namespace model_detail

StudentModel::StudentModel(qint64 id, std::optional<QString> prefix, std::optional<QString> suffix,
                           std::optional<QString> firstName, std::optional<QString> middleName,
                           std::optional<QString> lastName, std::optional<QString> userCode)
    : id_(id), prefix_(std::move(prefix)), suffix_(std::move(suffix)), firstName_(std::move(firstName)),
      middleName_(std::move(middleName)), lastName_(std::move(lastName)), userCode_(std::move(userCode)) {}

StudentModel StudentModel::fromJson(const platform::sqlite::Row &row) {
    using namespace model_detail;
    return StudentModel(wholeNumber(row.value(QStringLiteral("id")), "students.id"),
                        optionalText(row.value(QStringLiteral("prefix"))),
                        optionalText(row.value(QStringLiteral("suffix"))),
                        optionalText(row.value(QStringLiteral("first_name"))),
                        optionalText(row.value(QStringLiteral("middle_name"))),
                        optionalText(row.value(QStringLiteral("last_name"))),
                        optionalText(row.value(QStringLiteral("user_code"))));
}

QString StudentModel::displayName() const {
    QStringList parts;
    for (const auto *part : {&prefix_, &firstName_, &middleName_, &lastName_, &suffix_}) {
        if (part->has_value() && !(*part)->trimmed().isEmpty()) parts << **part;
    }
    return parts.join(u' ');
}

}  // namespace veltra
