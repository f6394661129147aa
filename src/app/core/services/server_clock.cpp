#include "core/services/server_clock.h"

#include "core/logging.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>

namespace veltra {

namespace {

int monthOf(const QString &name) {
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    return int(months.indexOf(name)) + 1;
}

}  // namespace

std::optional<QDateTime> ServerClock::parseHttpDate(const QByteArray &value) {
    static const QRegularExpression fixdate(
        QStringLiteral(R"(^[A-Z][a-z]{2}, (\d{2}) ([A-Z][a-z]{2}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)"));
    static const QRegularExpression rfc850(
        QStringLiteral(R"(^[A-Z][a-z]+, (\d{2})-([A-Z][a-z]{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) GMT$)"));
    static const QRegularExpression asctime(
        QStringLiteral(R"(^[A-Z][a-z]{2} ([A-Z][a-z]{2}) ([ \d]\d) (\d{2}):(\d{2}):(\d{2}) (\d{4})$)"));
    const QString text = QString::fromLatin1(value.trimmed());
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (const auto m = fixdate.match(text); m.hasMatch()) {
        day = m.captured(1).toInt();
        month = monthOf(m.captured(2));
        year = m.captured(3).toInt();
        hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    } else if (const auto m2 = rfc850.match(text); m2.hasMatch()) {
        day = m2.captured(1).toInt();
        month = monthOf(m2.captured(2));
        year = m2.captured(3).toInt();
        // Two-digit years: RFC 9110 reads those more than 50 years ahead as the past century.
        year += year >= 70 ? 1900 : 2000;
        hour = m2.captured(4).toInt(), minute = m2.captured(5).toInt(), second = m2.captured(6).toInt();
    } else if (const auto m3 = asctime.match(text); m3.hasMatch()) {
        month = monthOf(m3.captured(1));
        day = m3.captured(2).trimmed().toInt();
        hour = m3.captured(3).toInt(), minute = m3.captured(4).toInt(), second = m3.captured(5).toInt();
        year = m3.captured(6).toInt();
    } else {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<std::chrono::seconds> ServerClock::offsetOf(const ApiResponse &response) {
    const auto server = parseHttpDate(response.date);
    if (!server) return std::nullopt;
    const auto here = std::chrono::duration_cast<std::chrono::milliseconds>(response.headersAt.time_since_epoch());
    // The header is whole seconds, cut off: this machine's time is cut off the same way.
    const qint64 hereSeconds = here.count() >= 0 ? here.count() / 1000 : (here.count() - 999) / 1000;
    return std::chrono::seconds(server->toSecsSinceEpoch() - hereSeconds);
}

QString ServerClock::difference(std::chrono::seconds offset) {
    const qint64 s = std::llabs(offset.count());
    if (s == 0) return QStringLiteral("the same as the school server's");
    QString amount;
    if (s < 60) {
        amount = QStringLiteral("%1 s").arg(s);
    } else {
        const qint64 minutes = (s + 30) / 60;
        const qint64 h = minutes / 60;
        const qint64 m = minutes % 60;
        if (h == 0) amount = QStringLiteral("%1 min").arg(m);
        else if (m == 0) amount = QStringLiteral("%1 h").arg(h);
        else amount = QStringLiteral("%1 h %2 min").arg(h).arg(m);
    }
    return amount + (offset.count() > 0 ? QStringLiteral(" behind the school server")
                                        : QStringLiteral(" ahead of the school server"));
}

std::optional<QString> ServerClock::warning(std::optional<std::chrono::seconds> offset) {
    if (!offset || std::llabs(offset->count()) <= kTolerance.count()) return std::nullopt;
    return QStringLiteral("This computer's clock is %1. Tell IT before an exam starts.").arg(difference(*offset));
}

void ServerClock::record(std::chrono::seconds offset) {
    if (const auto line = warning(offset)) qCWarning(log::sync).noquote() << *line;
    const bool changedNow = offset_ != offset;
    offset_ = offset;
    if (changedNow) emit changed();
}

}  // namespace veltra
