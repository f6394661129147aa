/*
 * Reads a student from a database row and composes the name to display from its optional parts.
 */
#include "features/auth/model/student_model.h"

#include "core/database/reading_rules.h"

#include <QStringList>

namespace veltra {

StudentModel StudentModel::fromJson(const platform::sqlite::Row &row) {
    using namespace reading;
    // The values are positional and follow the member order, where suffix comes before firstName.
    // The name parts share one type, so a swapped pair would still compile.
    return StudentModel{requiredInt(row.value(QStringLiteral("id")), QStringLiteral("students.id")),
                        textForm(row.value(QStringLiteral("prefix"))),
                        textForm(row.value(QStringLiteral("suffix"))),
                        textForm(row.value(QStringLiteral("first_name"))),
                        textForm(row.value(QStringLiteral("middle_name"))),
                        textForm(row.value(QStringLiteral("last_name"))),
                        textForm(row.value(QStringLiteral("user_code")))};
}

QString StudentModel::displayName() const {
    QStringList parts;
    // "Dr.", "Ann", a blank middle name, "Lee" and no suffix give "Dr. Ann Lee".
    for (const auto *part : {&prefix, &firstName, &middleName, &lastName, &suffix}) {
        if (part->has_value() && !(*part)->trimmed().isEmpty()) parts << **part;
    }
    return parts.join(u' ');
}

}  // namespace veltra
