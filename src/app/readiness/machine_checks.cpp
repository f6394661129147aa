// The zone, the data folder and the credential store of this machine and user.
#include "core/config/app_config.h"
#include "core/database/existing_database.h"
#include "core/database/local_database.h"
#include "core/database/sql_text.h"
#include "core/database/wall_clock_zone.h"
#include "features/exam_session/model/pending_submissions.h"
#include "readiness/checks.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <unistd.h>

namespace veltra::readiness {

namespace {

// Below this, SQLite soon reports a full disk and answers can no longer be saved.
constexpr qint64 kMinimumFreeBytes = 100LL * 1024 * 1024;

QString offsetText(int seconds) {
    const int m = std::abs(seconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(seconds < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

bool writable(const QString &path) { return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0; }

Status worse(Status a, Status b) { return int(a) > int(b) ? a : b; }

struct DatabaseFacts {
    int schemaVersion = 0;
    qint64 queued = 0;
    qint64 closedNotQueued = 0;
    qint64 leftOpen = 0;  // open attempts that can no longer be continued, not queued yet
    std::optional<QString> lastSync;
};

}  // namespace

QString processName(qint64 pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return QString();
    const QByteArray program = cmdline.readAll().split('\0').value(0);
    return QFileInfo(QString::fromLocal8Bit(program)).fileName();
}

QString sizeText(qint64 bytes) {
    const double gb = double(bytes) / (1024.0 * 1024.0 * 1024.0);
    if (gb >= 1.0) return QStringLiteral("%1 GB").arg(gb, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

CheckLine zoneLine() {
    const QString name = QStringLiteral("time zone");
    const QString machine = WallClockZone::machineZoneName();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int machineOffset = now.toLocalTime().offsetFromUtc();
    const QString schoolName = AppConfig::schoolTimeZone();
    CheckLine line;
    if (schoolName.isEmpty()) {
        line = CheckLine::ok(name, QStringLiteral("%1 (%2), this computer's own (SCHOOL_TIME_ZONE is not set)")
                                       .arg(machine, offsetText(machineOffset)));
    } else if (const auto school = WallClockZone::school(); !school) {
        line = CheckLine::problem(
            name,
            QStringLiteral("SCHOOL_TIME_ZONE \"%1\" is not a time zone this computer knows: the client does not start")
                .arg(schoolName),
            QStringLiteral("Set SCHOOL_TIME_ZONE to an IANA name such as Europe/Berlin (timedatectl list-timezones)"));
    } else {
        // Apart now, or after the next change of daylight-saving time.
        const QDateTime later = now.addDays(182);
        const bool differ = school->offsetFromUtc(now) != machineOffset ||
                            school->offsetFromUtc(later) != later.toLocalTime().offsetFromUtc();
        const QString used =
            QStringLiteral("%1 (%2) from SCHOOL_TIME_ZONE").arg(schoolName, offsetText(school->offsetFromUtc(now)));
        if (differ)
            line = CheckLine::warning(
                name,
                QStringLiteral(
                    "%1; this computer's zone %2 (%3) differs, so its desktop clock shows another time than the exams")
                    .arg(used, machine, offsetText(machineOffset)),
                QStringLiteral("Set this computer's zone to %1 (timedatectl set-timezone %1) unless that is meant")
                    .arg(schoolName));
        else line = CheckLine::ok(name, used + QStringLiteral(", as this computer's"));
    }
    line.details["school_time_zone"] =
        schoolName.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(schoolName.toStdString());
    line.details["machine_time_zone"] = machine.toStdString();
    return line;
}

QCoro::Task<CheckLine> dataFolderLine() {
    const QString name = QStringLiteral("data folder");
    QString dir;
    try {
        dir = LocalDatabase::directoryPath();
    } catch (const std::exception &e) {
        co_return CheckLine::problem(name, QString::fromUtf8(e.what()),
                                     QStringLiteral("Give this user a home directory"));
    }
    CheckLine line;
    line.name = name;
    line.details["path"] = dir.toStdString();
    if (!QFileInfo(dir).isDir()) {
        QString existing = dir;
        // The nearest folder that is there: the client creates the rest below it.
        while (!QFileInfo::exists(existing) && existing != QStringLiteral("/")) existing = QFileInfo(existing).path();
        if (!writable(existing)) {
            line.status = Status::problem;
            line.message = QStringLiteral("%1 does not exist, and %2 is not writable").arg(dir, existing);
            line.action = QStringLiteral("Let this user write to %1").arg(existing);
        } else {
            line.status = Status::warning;
            line.message = QStringLiteral(
                               "%1 does not exist yet: the client creates it at its first start, which needs "
                               "the school server for the first synchronisation")
                               .arg(dir);
            line.action = QStringLiteral("Start the client once before the exam");
        }
        co_return line;
    }

    QStringList parts;
    const qint64 free = QStorageInfo(dir).bytesAvailable();
    line.details["free_bytes"] = free;
    if (!writable(dir)) {
        line.status = Status::problem;
        parts << QStringLiteral("not writable");
        line.action = QStringLiteral("Let this user write to %1").arg(dir);
    } else {
        parts << QStringLiteral("writable");
    }
    parts << QStringLiteral("%1 free").arg(sizeText(free));
    if (free >= 0 && free < kMinimumFreeBytes) {
        line.status = Status::problem;
        if (line.action.isEmpty())
            line.action = QStringLiteral("Free some space: answers cannot be saved on a full disk");
    }

    const QString file = QDir(dir).filePath(LocalDatabase::databaseFileName());
    line.details["database"] = file.toStdString();
    if (!QFileInfo::exists(file)) {
        line.status = worse(line.status, Status::warning);
        parts << QStringLiteral("no database yet: the first start needs the school server");
        if (line.action.isEmpty()) line.action = QStringLiteral("Start the client once before the exam");
        line.message = QStringLiteral("%1: %2").arg(dir, parts.join(QStringLiteral(", ")));
        co_return line;
    }
    std::optional<DatabaseFacts> facts;
    QString failure;
    try {
        auto opening = openExistingDatabase(file, DatabaseAccess::readOnly);
        auto database = co_await std::move(opening);
        const DateTime now = nowDateTime();
        auto reading = database->run([now](platform::sqlite::Connection &c) {
            DatabaseFacts f;
            f.schemaVersion = c.userVersion();
            for (const auto &p : readPendingSubmissions(c, now))
                ++(p.outboxId ? f.queued : p.leftOpen ? f.leftOpen : f.closedNotQueued);
            static const QString lastSync =
                sql::withTables(QStringLiteral("SELECT MAX(synced_at) FROM {sync_metadata}"));
            const auto rows = c.query(lastSync);
            if (!rows.empty() && !rows.front().at(0).isNull()) f.lastSync = rows.front().at(0).toString();
            return f;
        });
        facts = co_await std::move(reading);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what()).simplified();
    }
    if (!facts) {
        line.status = Status::problem;
        parts << failure;
        line.action = QStringLiteral("Move the file aside only after its unsent answers are saved elsewhere");
        line.message = QStringLiteral("%1: %2").arg(dir, parts.join(QStringLiteral(", ")));
        co_return line;
    }
    parts << QStringLiteral("schema version %1").arg(facts->schemaVersion);
    line.details["schema_version"] = facts->schemaVersion;
    line.details["queued_submissions"] = facts->queued;
    line.details["closed_not_queued"] = facts->closedNotQueued;
    line.details["left_open_not_queued"] = facts->leftOpen;
    parts << QStringLiteral("%1 queued %2")
                 .arg(facts->queued)
                 .arg(facts->queued == 1 ? QStringLiteral("submission") : QStringLiteral("submissions"));
    if (facts->closedNotQueued > 0)
        parts << QStringLiteral("%1 closed by the time limit, not queued yet").arg(facts->closedNotQueued);
    if (facts->leftOpen > 0)
        parts << QStringLiteral("%1 left open and can no longer be continued, not queued yet").arg(facts->leftOpen);
    if (facts->queued + facts->closedNotQueued + facts->leftOpen > 0) {
        line.status = worse(line.status, Status::warning);
        if (line.action.isEmpty())
            line.action =
                QStringLiteral("Send them with veltra-exam --send-pending as this user (--pending lists them)");
    }
    if (facts->lastSync) {
        parts << QStringLiteral("last synchronised %1").arg(facts->lastSync->left(19).replace(u'T', u' '));
    } else {
        line.status = worse(line.status, Status::warning);
        parts << QStringLiteral("never synchronised: sign-in needs one synchronisation");
        if (line.action.isEmpty())
            line.action = QStringLiteral("Start the client once while the school server answers");
    }
    line.details["last_sync"] =
        facts->lastSync ? nlohmann::ordered_json(facts->lastSync->toStdString()) : nlohmann::ordered_json(nullptr);
    line.message = QStringLiteral("%1: %2").arg(dir, parts.join(QStringLiteral(", ")));
    co_return line;
}

CheckLine credentialStoreLine() {
    const QString name = QStringLiteral("credential store");
    const QString service = QStringLiteral("org.freedesktop.secrets");
    // The address as the session gives it. Without one the bus library would launch a bus of its
    // own, and the check starts nothing.
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    const QString runtimeBus = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("bus"));
    if (address.isEmpty() && !qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty() && QFileInfo::exists(runtimeBus))
        address = QStringLiteral("unix:path=") + runtimeBus;
    if (address.isEmpty())
        return CheckLine::warning(
            name, QStringLiteral("not checked: no session bus here (DBUS_SESSION_BUS_ADDRESS is not set)"),
            QStringLiteral("Run the check in the student's desktop session to see the keyring"));
    static int connections = 0;
    const QString connectionName = QStringLiteral("veltra-readiness-check-%1").arg(++connections);
    CheckLine line;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
        QDBusConnectionInterface *interface = bus.isConnected() ? bus.interface() : nullptr;
        if (!interface) {
            line = CheckLine::warning(
                name,
                QStringLiteral("not checked: the session bus does not answer (%1)").arg(bus.lastError().message()),
                QStringLiteral("Run the check in the student's desktop session to see the keyring"));
        } else if (interface->isServiceRegistered(service)) {
            const QString owner = processName(interface->servicePid(service).value());
            line = CheckLine::ok(name, owner.isEmpty() ? QStringLiteral("Secret Service reachable")
                                                       : QStringLiteral("Secret Service reachable (%1)").arg(owner));
        } else {
            const QDBusReply<QStringList> activatable = interface->call(QStringLiteral("ListActivatableNames"));
            if (activatable.isValid() && activatable.value().contains(service))
                line = CheckLine::ok(
                    name, QStringLiteral("Secret Service reachable: the session bus starts it when the client asks"));
            else
                line = CheckLine::problem(
                    name,
                    QStringLiteral("no Secret Service on the session bus: \"Remember me\" cannot keep a password"),
                    QStringLiteral(
                        "Install and start gnome-keyring (or another Secret Service) in the desktop session"));
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return line;
}

}  // namespace veltra::readiness
