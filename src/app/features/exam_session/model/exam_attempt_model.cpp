/*
 * Builds an attempt from a database row or a variant map by wrapping either one in the same key
 * lookup, so both sources are parsed by the same rules.
 */
#include "features/exam_session/model/exam_attempt_model.h"

#include "platform/sqlite/connection.h"

namespace veltra {

ExamAttemptModel ExamAttemptModel::fromRow(const platform::sqlite::Row &row) {
    // The lambda borrows the row by reference, which holds because fromLookup uses it only during
    // this call.
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

ExamAttemptModel ExamAttemptModel::fromRow(const QVariantMap &row) {
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

ExamAttemptModel ExamAttemptModel::fromLookup(const ExamListItemModel::Lookup &value) {
    using namespace reading;
    const auto text = [&value](const QString &key) { return optionalText(value(key), key); };
    ExamAttemptModel m;
    m.minutesUsed = intValue(value(QStringLiteral("minutes_used")));
    // Parsed into an optional, so a missing permit number does not turn into 0 as a plain count
    // would.
    m.permitNumber = tryParseInt(value(QStringLiteral("permit_number")));
    m.extensionMinutes = intValue(value(QStringLiteral("extension_minutes")));
    m.startedAt = text(QStringLiteral("started_at"));
    m.lastReopenedAt = text(QStringLiteral("last_reopened_at"));
    m.extensionStartedAt = text(QStringLiteral("extension_started_at"));
    return m;
}

}  // namespace veltra
