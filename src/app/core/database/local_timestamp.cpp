#include "core/database/local_timestamp.h"

#include "core/database/wall_clock_zone.h"

namespace veltra {

QString localTimestamp(std::chrono::system_clock::time_point moment) {
    const qint64 us = std::chrono::duration_cast<Microseconds>(moment.time_since_epoch()).count();
    const qint64 ms = us >= 0 ? us / 1000 : (us - 999) / 1000;
    const int micro = int(us - ms * 1000);
    QString text = WallClockZone::of(ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micro != 0) text += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
    return text;
}

QString localTimestamp(const QDateTime &moment) {
    return WallClockZone::of(moment.toMSecsSinceEpoch()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString localTimestampNow() { return localTimestamp(std::chrono::system_clock::now()); }

}  // namespace veltra
