#pragma once

#include "features/exam_list/model/exam_list_item_model.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace veltra::exam_list {

// The date and time texts of the exam list and its dialogs, in the English (United States)
// conventions. A date-time is shown with the date and clock fields its text was written with:
// no conversion between zones, so "09:00Z" reads 9:00 AM on every machine.

// The written date and time of a stored date-time text, or none when the date-time rule does
// not read it (blank, padded or malformed text). The zone designator, if any, is dropped.
std::optional<QDateTime> wallClockOf(const std::optional<QString> &text);

QString formatDateTime(const QDateTime &wallClock);  // "MMM d, y h:mm a"
QString formatDate(const QDateTime &wallClock);      // "MMM d, y"
QString formatTime(const QDateTime &wallClock);      // "h:mm a"

// "Schedule not set", "Starts …", "Ends …", "Mar 1, 2026 | 9:00 AM - 10:30 AM" on one day,
// or both full date-times joined with " - ".
QString formatSchedule(const ExamListItemModel &exam);

// "Not set" for none and for less than one minute, otherwise "45 min".
QString formatLimit(std::optional<qint64> minutes);

}  // namespace veltra::exam_list
