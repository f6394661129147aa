#pragma once

#include "platform/sqlite/connection.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace veltra {

// One class list as the student sees it, read from one row of the class list query.
struct ClassListModel {
    // Throws reading::ValueReadError when the row cannot be read.
    static ClassListModel fromJoinedRow(const platform::sqlite::Row &row);

    std::optional<QString> schoolYearDisplay() const;
    std::optional<QString> schoolPeriodDisplay() const;
    std::optional<QString> teacherDisplay() const;

    bool operator==(const ClassListModel &) const = default;

    qint64 classId = 0;
    std::optional<QString> className;
    std::optional<QString> classCode;
    std::optional<qint64> schoolYearId;
    std::optional<qint64> schoolPeriodId;
    std::optional<qint64> teacherEmployeeId;
    std::optional<QString> schoolYearName;
    std::optional<QString> schoolYearCode;
    std::optional<QString> schoolPeriodName;
    std::optional<QString> schoolPeriodCode;
};

}  // namespace veltra
