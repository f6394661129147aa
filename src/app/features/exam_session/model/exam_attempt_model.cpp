#include "features/exam_session/model/exam_attempt_model.h"

#include "platform/sqlite/connection.h"

namespace veltra {

ExamAttemptModel ExamAttemptModel::fromRow(const platform::sqlite::Row &row) {
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

ExamAttemptModel ExamAttemptModel::fromRow(const QVariantMap &row) {
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

ExamAttemptModel ExamAttemptModel::fromLookup(const ExamListItemModel::Lookup &value) {
    using namespace reading;
    ExamAttemptModel m;
    m.minutesUsed = intValue(value(QStringLiteral("minutes_used")));
    m.permitNumber = tryParseInt(value(QStringLiteral("permit_number")));
    m.extensionMinutes = intValue(value(QStringLiteral("extension_minutes")));
    m.startedAt = optionalText(value(QStringLiteral("started_at")));
    m.lastReopenedAt = optionalText(value(QStringLiteral("last_reopened_at")));
    m.extensionStartedAt = optionalText(value(QStringLiteral("extension_started_at")));
    return m;
}

}  // namespace veltra
