#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace veltra {

// The zone of every date-time the client reads or writes without a zone designator: the
// server's schedule and the client's own stamps alike. With SCHOOL_TIME_ZONE set it is that
// zone, and the process's TZ moves nothing; without it, the process's local time.
class WallClockZone {
public:
    // Throws std::runtime_error naming the key when SCHOOL_TIME_ZONE is set to a name this
    // machine's time zone database does not know.
    static void requireKnown();

    // The zone SCHOOL_TIME_ZONE names; none when it is unset, blank or unknown, or before the
    // settings are loaded.
    static std::optional<QTimeZone> school();

    // What places a wall-clock time at this moment: the SCHOOL_TIME_ZONE setting and the
    // process's TZ (the C library reads the machine's zone once, and again only for another TZ).
    // Under equal keys every wall-clock time is the same instant, so an instant can be kept.
    static QByteArray placementKey();

    // A wall-clock date and time as an instant.
    static QDateTime at(const QDate &date, const QTime &time);
    // An instant as a wall-clock date and time.
    static QDateTime of(qint64 msecsSinceEpoch);

    // The machine's own zone, as the process sees it: its IANA name, or its abbreviation.
    static QString machineZoneName();
};

}  // namespace veltra
