#pragma once

#include "platform/sqlite/connection.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace veltra {

// The student record of a signed-in account. `id` is the students id, which keys class lists.
struct StudentModel {
    // From a students row; throws reading::ValueReadError when `id` is not a whole number.
    static StudentModel fromJson(const platform::sqlite::Row &row);

    // Prefix, first, middle and last name and suffix, blank parts left out, kept parts as they
    // are, joined with one space; "" when every part is blank.
    QString displayName() const;

    qint64 id = 0;
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    std::optional<QString> firstName;
    std::optional<QString> middleName;
    std::optional<QString> lastName;
    std::optional<QString> userCode;
};

}  // namespace veltra
