/*
 * Holds one attempt's minutes, permit number and timestamps, with the timestamps kept as text and
 * parsed into dates on request.
 */
#pragma once

#include "core/database/date_time.h"
#include "features/exam_list/model/exam_list_item_model.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace veltra {

// The attempt row as the session needs it.
struct ExamAttemptModel {
    static ExamAttemptModel fromRow(const platform::sqlite::Row &row);
    static ExamAttemptModel fromRow(const QVariantMap &row);
    static ExamAttemptModel fromLookup(const ExamListItemModel::Lookup &value);

    qint64 minutesUsed = 0;
    std::optional<qint64> permitNumber;
    qint64 extensionMinutes = 0;
    // Kept as stored, so text that cannot be parsed is still available here when the matching date
    // accessor has no date to give.
    std::optional<QString> startedAt;
    std::optional<QString> lastReopenedAt;
    std::optional<QString> extensionStartedAt;

    // Parsed again on each call, so the result follows any change to the text field.
    std::optional<DateTime> startedAtDate() const { return ExamListItemModel::tryParseDateTime(startedAt); }
    std::optional<DateTime> lastReopenedAtDate() const { return ExamListItemModel::tryParseDateTime(lastReopenedAt); }
    std::optional<DateTime> extensionStartedAtDate() const {
        return ExamListItemModel::tryParseDateTime(extensionStartedAt);
    }
};

}  // namespace veltra
