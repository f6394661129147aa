#pragma once

#include "platform/sqlite/connection.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace veltra {

// The student record of a signed-in account. `id` is the students id, which keys class lists.
class StudentModel {
public:
    StudentModel() = default;
    StudentModel(qint64 id, std::optional<QString> prefix, std::optional<QString> suffix,
                 std::optional<QString> firstName, std::optional<QString> middleName,
                 std::optional<QString> lastName, std::optional<QString> userCode);

    // From a students row; throws reading::ValueReadError when `id` is not a whole number.
    static StudentModel fromJson(const platform::sqlite::Row &row);

    qint64 id() const { return id_; }
    const std::optional<QString> &prefix() const { return prefix_; }
    const std::optional<QString> &suffix() const { return suffix_; }
    const std::optional<QString> &firstName() const { return firstName_; }
    const std::optional<QString> &middleName() const { return middleName_; }
    const std::optional<QString> &lastName() const { return lastName_; }
    const std::optional<QString> &userCode() const { return userCode_; }

    // Prefix, first, middle and last name and suffix, blank parts left out, kept parts as they
    // are, joined with one space; "" when every part is blank.
    QString displayName() const;

private:
    qint64 id_ = 0;
    std::optional<QString> prefix_;
    std::optional<QString> suffix_;
    std::optional<QString> firstName_;
    std::optional<QString> middleName_;
    std::optional<QString> lastName_;
    std::optional<QString> userCode_;
};

}  // namespace veltra
