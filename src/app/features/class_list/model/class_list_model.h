#pragma once

#include "platform/sqlite/connection.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace veltra {

// One class list as the student sees it, read from one row of the class list query.
class ClassListModel {
public:
    ClassListModel() = default;

    // Throws reading::ValueReadError when the row cannot be read.
    static ClassListModel fromJoinedRow(const platform::sqlite::Row &row);

    qint64 classId() const { return classId_; }
    const std::optional<QString> &className() const { return className_; }
    const std::optional<QString> &classCode() const { return classCode_; }
    const std::optional<qint64> &schoolYearId() const { return schoolYearId_; }
    const std::optional<qint64> &schoolPeriodId() const { return schoolPeriodId_; }
    const std::optional<qint64> &teacherEmployeeId() const { return teacherEmployeeId_; }
    const std::optional<QString> &schoolYearName() const { return schoolYearName_; }
    const std::optional<QString> &schoolYearCode() const { return schoolYearCode_; }
    const std::optional<QString> &schoolPeriodName() const { return schoolPeriodName_; }
    const std::optional<QString> &schoolPeriodCode() const { return schoolPeriodCode_; }

    std::optional<QString> schoolYearDisplay() const;
    std::optional<QString> schoolPeriodDisplay() const;
    std::optional<QString> teacherDisplay() const;

private:
    // The first value that is present and not blank, untrimmed.
    static std::optional<QString> firstNotEmpty(const std::optional<QString> &first,
                                                const std::optional<QString> &second);

    qint64 classId_ = 0;
    std::optional<QString> className_;
    std::optional<QString> classCode_;
    std::optional<qint64> schoolYearId_;
    std::optional<qint64> schoolPeriodId_;
    std::optional<qint64> teacherEmployeeId_;
    std::optional<QString> schoolYearName_;
    std::optional<QString> schoolYearCode_;
    std::optional<QString> schoolPeriodName_;
    std::optional<QString> schoolPeriodCode_;
};

}  // namespace veltra
