/*
 * Turns stored exam times and minute counts into display text. The written date and time are shown
 * as they stand, without conversion to the local time zone, and in US English whatever the system
 * language is.
 */
#include "features/exam_list/view/exam_list_format.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace veltra::exam_list {

namespace {

const QLocale &usEnglish() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

}  // namespace

std::optional<QDateTime> wallClockOf(const std::optional<QString> &text) {
    // The date-time rule decides what is valid; this only reads back the fields it accepted.
    if (!ExamListItemModel::tryParseDateTime(text)) return std::nullopt;
    static const QRegularExpression fields(
        QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(?:[T ](\\d{2})(?::?(\\d{2})(?::?(\\d{2}))?)?)?"));
    // The pattern is anchored only at the start, so anything after the seconds, such as an offset,
    // is not read.
    const auto m = fields.match(*text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A part that was not written captures nothing and toInt gives 0, so the fields of "2024-03-05
    // 14" become 14:00:00 and those of a bare date midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // UTC as a plain calendar: no daylight-saving gap can move the written fields.
    return QDateTime(date, time, QTimeZone::utc());
}

QString formatDateTime(const QDateTime &wallClock) {
    return usEnglish().toString(wallClock, QStringLiteral("MMM d, yyyy h:mm AP"));
}

QString formatDate(const QDateTime &wallClock) { return usEnglish().toString(wallClock, QStringLiteral("MMM d, yyyy")); }

QString formatTime(const QDateTime &wallClock) { return usEnglish().toString(wallClock, QStringLiteral("h:mm AP")); }

QString formatSchedule(const ExamListItemModel &exam) {
    const auto start = wallClockOf(exam.startDateTime);
    const auto end = wallClockOf(exam.endDateTime);
    if (!start && !end) return QStringLiteral("Schedule not set");
    if (!end) return QStringLiteral("Starts ") + formatDateTime(*start);
    if (!start) return QStringLiteral("Ends ") + formatDateTime(*end);
    // On one day the date is written once: "Mar 5, 2024 | 9:00 AM - 10:30 AM".
    if (start->date() == end->date())
        return formatDate(*start) + QStringLiteral(" | ") + formatTime(*start) + QStringLiteral(" - ") + formatTime(*end);
    return formatDateTime(*start) + QStringLiteral(" - ") + formatDateTime(*end);
}

QString formatLimit(std::optional<qint64> minutes) {
    // Absent, zero and negative minutes all read as not set; 90 gives "90 min".
    if (!minutes || *minutes < 1) return QStringLiteral("Not set");
    return QString::number(*minutes) + QStringLiteral(" min");
}

}  // namespace veltra::exam_list
