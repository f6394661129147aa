#include "features/class_list/model/class_list_model.h"

#include "core/database/reading_rules.h"

namespace veltra {

ClassListModel ClassListModel::fromJoinedRow(const platform::sqlite::Row &row) {
    using namespace reading;
    const auto text = [&row](const QString &column) { return optionalText(row.value(column), column); };
    ClassListModel m;
    m.classId_ = requiredInt(row.value(QStringLiteral("class_id")), QStringLiteral("class_id"));
    m.className_ = text(QStringLiteral("class_name"));
    m.classCode_ = text(QStringLiteral("class_code"));
    m.schoolYearId_ = tryParseInt(row.value(QStringLiteral("school_year_id")));
    m.schoolPeriodId_ = tryParseInt(row.value(QStringLiteral("school_period_id")));
    m.teacherEmployeeId_ = tryParseInt(row.value(QStringLiteral("teacher_employee_id")));
    m.schoolYearName_ = text(QStringLiteral("school_year_name"));
    m.schoolYearCode_ = text(QStringLiteral("school_year_code"));
    m.schoolPeriodName_ = text(QStringLiteral("school_period_name"));
    m.schoolPeriodCode_ = text(QStringLiteral("school_period_code"));
    return m;
}

std::optional<QString> ClassListModel::firstNotEmpty(const std::optional<QString> &first,
                                                     const std::optional<QString> &second) {
    if (first && !first->trimmed().isEmpty()) return first;
    if (second && !second->trimmed().isEmpty()) return second;
    return std::nullopt;
}

std::optional<QString> ClassListModel::schoolYearDisplay() const {
    return firstNotEmpty(schoolYearName_, schoolYearCode_);
}

std::optional<QString> ClassListModel::schoolPeriodDisplay() const {
    return firstNotEmpty(schoolPeriodName_, schoolPeriodCode_);
}

std::optional<QString> ClassListModel::teacherDisplay() const {
    if (!teacherEmployeeId_) return std::nullopt;
    return QStringLiteral("Teacher ID ") + QString::number(*teacherEmployeeId_);
}

}  // namespace veltra
