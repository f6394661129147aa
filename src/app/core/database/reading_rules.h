#pragma once

#include "core/database/date_time.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace veltra::reading {

// A value a record cannot be built from: a required integer that is missing or not one, or a
// value of another kind where text is expected. That is a fault of the query, not of the
// data, so the message names the column and never the value.
class ValueReadError : public std::invalid_argument {
public:
    explicit ValueReadError(const QString &message) : std::invalid_argument(message.toStdString()) {}
};

// The integer rule. Absent or NULL gives none; any other value is taken in its decimal text
// form, which must be a whole decimal number with an optional sign and nothing else. So the
// text "12a", a real such as 5.0 (its text form has a point), a blob and a boolean give none.
std::optional<qint64> tryParseInt(const QVariant &value);

// The integer rule for fields that default to 0: none reads as 0.
inline qint64 intValue(const QVariant &value) { return tryParseInt(value).value_or(0); }

// The integer rule for a value a record cannot do without: none throws ValueReadError.
qint64 requiredInt(const QVariant &value, const QString &column);

// A text column read as it is: absent or NULL gives none, text gives itself, any other kind
// throws ValueReadError.
std::optional<QString> optionalText(const QVariant &value, const QString &column);

// A column read as text whatever it holds: absent or NULL gives none, anything else its text
// form.
std::optional<QString> textForm(const QVariant &value);

// The date-time rule. Absent, empty or blank text gives none. Otherwise the text, untrimmed,
// must be an ISO 8601 date or date-time in the extended or the basic form: date, then
// optionally "T" or one space and hours with optional minutes, seconds and fraction, then
// optionally a zone ("Z" or a signed offset). Without a zone it is a wall-clock time of the
// school's zone (WallClockZone: SCHOOL_TIME_ZONE, else the machine's local time). Anything
// else, white space at either end included, gives none.
std::optional<DateTime> tryParseDateTime(const std::optional<QString> &text);

// The date-time rule in its two steps: the text read as a wall-clock date and time with an
// optional offset (none when the rule refuses it), then that placed in time. The second step
// depends on the zone of the moment, so what the first gives can be kept and placed again.
struct DateTimeText {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    qint64 micros = 0;
    std::optional<int> offsetSeconds;  // none: a wall-clock time of the school's zone
    bool utc = false;                  // "Z"
};
std::optional<DateTimeText> tryReadDateTimeText(const std::optional<QString> &text);
std::optional<DateTime> placeInTime(const DateTimeText &parts);

// The whole number SQLite stores when this value goes into an INTEGER column, or none when
// SQLite would keep it as a real or as text (which an INTEGER PRIMARY KEY refuses). A real
// counts when it is whole and inside the 64-bit range; a text when, without the blanks SQLite
// ignores around it, it is a decimal integer within that range or a decimal real literal
// (fraction and exponent allowed, no hexadecimal) whose value is such a whole real.
std::optional<qint64> storedAsInteger(double value);
std::optional<qint64> storedAsInteger(std::string_view utf8Text);

}  // namespace veltra::reading
