#include "core/database/wall_clock_zone.h"

#include "core/config/app_config.h"
#include "platform/env_file.h"

#include <QMutex>

#include <stdexcept>

namespace veltra {

namespace {

// Parsing a stamp asks for the zone every time: the zone of the last name asked for is kept.
std::optional<QTimeZone> zoneNamed(const QString &name) {
    static QMutex mutex;
    static QString cachedName;  // empty: no zone
    static std::optional<QTimeZone> cachedZone;
    QMutexLocker lock(&mutex);
    if (name != cachedName) {
        cachedName = name;
        const QTimeZone zone(name.toUtf8());
        cachedZone = zone.isValid() ? std::optional(zone) : std::nullopt;
    }
    return cachedZone;
}

}  // namespace

void WallClockZone::requireKnown() {
    const QString name = AppConfig::schoolTimeZone();
    if (!name.isEmpty() && !zoneNamed(name))
        throw std::runtime_error("SCHOOL_TIME_ZONE \"" + name.toStdString() +
                                 "\" is not a time zone this computer knows (an IANA name such as Europe/Berlin)");
}

std::optional<QTimeZone> WallClockZone::school() {
    // Before the settings are loaded (nothing of the client reads a date then) the process's
    // zone holds, so the date-time rule stays a plain function.
    if (!platform::EnvStore::instance().isInitialized()) return std::nullopt;
    const QString name = AppConfig::schoolTimeZone();
    if (name.isEmpty()) return std::nullopt;
    return zoneNamed(name);
}

QByteArray WallClockZone::placementKey() {
    QByteArray key;
    if (platform::EnvStore::instance().isInitialized()) key = AppConfig::schoolTimeZone().toUtf8();
    key += '\n';
    key += qgetenv("TZ");
    return key;
}

QDateTime WallClockZone::at(const QDate &date, const QTime &time) {
    if (const auto zone = school()) return QDateTime(date, time, *zone);
    return QDateTime(date, time, Qt::LocalTime);
}

QDateTime WallClockZone::of(qint64 msecsSinceEpoch) {
    if (const auto zone = school()) return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, *zone);
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime);
}

QString WallClockZone::machineZoneName() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!id.isEmpty()) return QString::fromUtf8(id);
    return QDateTime::currentDateTime().timeZoneAbbreviation();
}

}  // namespace veltra
