// A student starts the client from a terminal with a TZ far from the school's: with
// SCHOOL_TIME_ZONE set the schedule and the client's own stamps stay in the school's time.
#include "support/driven_client_process.h"
#include "support/school_server_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

using veltra::test::SchoolServerProcess;
using Client = veltra::test::DrivenClientProcess;

namespace {

const QString kApiKey = QStringLiteral("zone-e2e-key");
const QTimeZone kSchoolZone("Europe/Berlin");

QString schoolWallClock(const QDateTime &t) {
    return t.toTimeZone(kSchoolZone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The demo school with exam 11 starting in an hour of the school's time and ending in ten.
bool writeSchool(const QString &dir) {
    QProcess dump;
    dump.start(SchoolServerProcess::binary(), {QStringLiteral("--dump-demo"), dir});
    if (!dump.waitForFinished(60000) || dump.exitCode() != 0) return false;
    QFile file(QDir(dir).filePath(QStringLiteral("api_exams.json")));
    if (!file.open(QIODevice::ReadOnly)) return false;
    auto exams = nlohmann::json::parse(file.readAll().toStdString());
    file.close();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto &exam : exams["data"]) {
        if (exam["id"] != 11) continue;
        exam["start_date_time"] = schoolWallClock(now.addSecs(3600)).toStdString();
        exam["end_date_time"] = schoolWallClock(now.addSecs(10 * 3600)).toStdString();
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const std::string text = exams.dump();
    return file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

QString lastSync(const QString &home) {
    const QString path = QDir(home).filePath(QStringLiteral(".local/share/VORN/ExamRuntime/runtime_state.bin"));
    sqlite3 *db = nullptr;
    QString text;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT MAX(synced_at) FROM sync_metadata", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return text;
}

TEST(SchoolTimeZoneE2e, AFarTzMovesNeitherTheScheduleNorTheClientsStamps) {
    QTemporaryDir dir;
    const QString school = dir.filePath(QStringLiteral("school"));
    ASSERT_TRUE(writeSchool(school));
    SchoolServerProcess server({QStringLiteral("--data-dir"), school, QStringLiteral("--api-key"), kApiKey});
    QProcessEnvironment farAhead;
    farAhead.insert(QStringLiteral("TZ"), QStringLiteral("Etc/GMT-9"));  // UTC+9: eight hours or so ahead of Berlin

    const struct {
        const char *setting;
        const char *card;
    } cases[] = {
        {"Europe/Berlin", "Upcoming"},
        // Without the setting the process's zone holds, and that TZ opens the exam hours early.
        {"", "Available"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        const QString binDir = dir.filePath(QStringLiteral("bin-%1").arg(c.card));
        const QString home = dir.filePath(QStringLiteral("home-%1").arg(c.card));
        QDir().mkpath(home);
        ASSERT_TRUE(Client::install(
            binDir, QStringLiteral("APP_NAME=Veltra Exam\nAPP_VERSION=1.0.0\nAPI_BASE_URL=%1\nAPI_KEY=%2\n"
                                   "SCHOOL_TIME_ZONE=%3\n")
                        .arg(server.baseUrl(), kApiKey, QString::fromUtf8(c.setting))));
        Client client(binDir, home,
                      {QStringLiteral("signin alice alice123"), QStringLiteral("class 1"),
                       QStringLiteral("wait-card 11 %1").arg(QString::fromUtf8(c.card)), QStringLiteral("quit")},
                      farAhead);
        EXPECT_TRUE(
            client.waitForLine(QStringLiteral("CARD")).endsWith(QStringLiteral(", ") + QString::fromUtf8(c.card)))
            << client.output().toStdString() << client.errors().toStdString();
        ASSERT_EQ(client.waitForExit(), 0);
        if (QString::fromUtf8(c.setting).isEmpty()) continue;
        // The synchronisation's stamp is the school's wall clock of now, not UTC+9's.
        const QString synced = lastSync(home);
        const QDateTime stamp = QDateTime::fromString(synced.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        ASSERT_TRUE(stamp.isValid()) << synced.toStdString();
        const QDateTime asSchool(stamp.date(), stamp.time(), kSchoolZone);
        EXPECT_LT(std::abs(asSchool.secsTo(QDateTime::currentDateTimeUtc())), 30 * 60) << synced.toStdString();
    }
}

}  // namespace
