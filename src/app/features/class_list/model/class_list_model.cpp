#include "features/class_list/model/class_list_model.h"

namespace veltra {

namespace class_list_values {

std::optional<qint64> tryParseInt(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
            return value.toLongLong();
        case QMetaType::QString: {
            // A whole decimal integer with optional sign: no blanks, no fraction, no exponent.
            const QString text = value.toString();
            int i = 0;
            if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
            if (i == text.size()) return std::nullopt;
            for (int k = i; k < text.size(); ++k)
                if (text[k] < u'0' || text[k] > u'9') return std::nullopt;
            bool ok = false;
            const qint64 parsed = text.toLongLong(&ok);
            if (!ok) return std::nullopt;
            return parsed;
        }
        default:
            // Reals read as their text form with a fraction (5.0), blobs as a byte list: neither
            // is a whole decimal integer.
            return std::nullopt;
    }
}

qint64 requiredInt(const platform::sqlite::Row &row, const QString &column) {
    const auto parsed = tryParseInt(row.value(column));
    if (!parsed) throw ClassListRowError(QStringLiteral("%1 is missing or not an integer").arg(column).toStdString());
    return *parsed;
}

std::optional<QString> optionalText(const platform::sqlite::Row &row, const QString &column) {
    const QVariant value = row.value(column);
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw ClassListRowError(QStringLiteral("%1 is not text").arg(column).toStdString());
    return value.toString();
}

}  // namespace class_list_values

ClassListModel ClassListModel::fromJoinedRow(const platform::sqlite::Row &row) {
    using namespace class_list_values;
    ClassListModel m;
    m.classId_ = requiredInt(row, QStringLiteral("class_id"));
    m.className_ = optionalText(row, QStringLiteral("class_name"));
    m.classCode_ = optionalText(row, QStringLiteral("class_code"));
    m.schoolYearId_ = tryParseInt(row.value(QStringLiteral("school_year_id")));
    m.schoolPeriodId_ = tryParseInt(row.value(QStringLiteral("school_period_id")));
    m.teacherEmployeeId_ = tryParseInt(row.value(QStringLiteral("teacher_employee_id")));
    m.schoolYearName_ = optionalText(row, QStringLiteral("school_year_name"));
    m.schoolYearCode_ = optionalText(row, QStringLiteral("school_year_code"));
    m.schoolPeriodName_ = optionalText(row, QStringLiteral("school_period_name"));
    m.schoolPeriodCode_ = optionalText(row, QStringLiteral("school_period_code"));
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
