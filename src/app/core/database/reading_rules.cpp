#include "core/database/reading_rules.h"

#include "core/database/wall_clock_zone.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <string>
#include <cmath>
#include <limits>

namespace veltra::reading {

namespace {

bool isWholeDecimal(QStringView text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return false;
    return true;
}

// The blanks SQLite skips around a number: space, tab, line feed, vertical tab, form feed,
// carriage return.
bool isSqliteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal real literal as SQLite reads one: sign, digits with an optional point (at least one
// digit on either side of it), and an exponent that has digits.
bool isRealLiteral(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

}  // namespace

std::optional<qint64> tryParseInt(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!isWholeDecimal(text)) return std::nullopt;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok, 10);
        if (!ok) return std::nullopt;
        return n;
    }
    default:
        // A real's text form carries a point or an exponent; a blob's or a boolean's is no
        // number at all.
        return std::nullopt;
    }
}

qint64 requiredInt(const QVariant &value, const QString &column) {
    const auto parsed = tryParseInt(value);
    if (!parsed) throw ValueReadError(column + QStringLiteral(" is missing or not an integer"));
    return *parsed;
}

std::optional<QString> optionalText(const QVariant &value, const QString &column) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.typeId() != QMetaType::QString) throw ValueReadError(column + QStringLiteral(" is not text"));
    return value.toString();
}

std::optional<QString> textForm(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

std::optional<DateTimeText> tryReadDateTimeText(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    // The separators of the extended form are optional one by one, as ISO readers commonly
    // allow. Anchored at the true start and end: "$" alone would let a final line break through.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        "(\\d{4})-?(\\d{2})-?(\\d{2})"
        "(?:[T ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?)?"
        "(Z|([+-])(\\d{2})(?::?(\\d{2}))?)?)?")));
    const auto m = re.match(*text);
    if (!m.hasMatch()) return std::nullopt;
    // Views of the match, not copies: a list reads every exam's start and end.
    const auto number = [&m](int group) { return m.capturedView(group).toInt(); };
    DateTimeText parts;
    parts.year = number(1);
    parts.month = number(2);
    parts.day = number(3);
    parts.hour = m.capturedView(4).isEmpty() ? 0 : number(4);
    parts.minute = m.capturedView(5).isEmpty() ? 0 : number(5);
    parts.second = m.capturedView(6).isEmpty() ? 0 : number(6);
    if (!QDate(parts.year, parts.month, parts.day).isValid()) return std::nullopt;
    if (!QTime(parts.hour, parts.minute, parts.second).isValid()) return std::nullopt;
    if (!m.capturedView(7).isEmpty()) {
        const QString digits = (m.captured(7) + QStringLiteral("000000")).left(6);
        parts.micros = digits.toLongLong();
    }
    if (m.capturedView(8) == u"Z") {
        parts.utc = true;
    } else if (!m.capturedView(8).isEmpty()) {
        const int zh = number(10);
        const int zm = m.capturedView(11).isEmpty() ? 0 : number(11);
        if (zh > 23 || zm > 59) return std::nullopt;
        parts.offsetSeconds = (zh * 3600 + zm * 60) * (m.capturedView(9) == u"-" ? -1 : 1);
    }
    return parts;
}

std::optional<DateTime> placeInTime(const DateTimeText &parts) {
    const QDate date(parts.year, parts.month, parts.day);
    const QTime time(parts.hour, parts.minute, parts.second);
    QDateTime dt;
    if (parts.utc) {
        dt = QDateTime(date, time, QTimeZone::utc());
    } else if (parts.offsetSeconds) {
        dt = QDateTime(date, time, QTimeZone(*parts.offsetSeconds));
    } else {
        dt = WallClockZone::at(date, time);
    }
    if (!dt.isValid()) return std::nullopt;
    return DateTime(std::chrono::milliseconds(dt.toMSecsSinceEpoch())) + std::chrono::microseconds(parts.micros);
}

std::optional<DateTime> tryParseDateTime(const std::optional<QString> &text) {
    const auto parts = tryReadDateTimeText(text);
    if (!parts) return std::nullopt;
    return placeInTime(*parts);
}

std::optional<qint64> storedAsInteger(double value) {
    // SQLite turns a real into an integer only strictly inside the 64-bit range.
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(value) || std::trunc(value) != value || value <= -limit || value >= limit)
        return std::nullopt;
    return qint64(value);
}

std::optional<qint64> storedAsInteger(std::string_view text) {
    while (!text.empty() && isSqliteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSqliteSpace(text.back())) text.remove_suffix(1);
    if (!isRealLiteral(text)) return std::nullopt;
    // from_chars reads no leading "+".
    if (text.front() == '+') text.remove_prefix(1);
    const char *first = text.data();
    const char *last = text.data() + text.size();
    // A plain integer is read exactly, even beyond the 53 bits a real keeps; one outside the
    // 64-bit range is a real for SQLite, and an out-of-range one at that.
    qint64 whole = 0;
    if (const auto [end, error] = std::from_chars(first, last, whole); error == std::errc() && end == last)
        return whole;
    // strtod gives 0 on underflow and infinity on overflow, as SQLite's own reading does; the C
    // locale keeps the decimal point whatever the user's locale says.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string terminated(text);
    const double real = strtod_l(terminated.c_str(), nullptr, cLocale);
    return storedAsInteger(real);
}

}  // namespace veltra::reading
