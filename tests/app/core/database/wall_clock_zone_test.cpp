#include "core/database/date_time.h"
#include "core/database/local_timestamp.h"
#include "core/database/reading_rules.h"
#include "core/database/wall_clock_zone.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace veltra;

namespace {

DateTime utc(int y, int mo, int d, int h, int mi, int ms = 0) {
    return fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, 0, ms), QTimeZone::utc()));
}

// A student who starts the client from a terminal with a far TZ.
TEST(WallClockZone, SchoolTimeZoneReadsAndWritesWhateverTzSays) {
    test::ScopedTimeZone far("Etc/GMT-9");
    test::loadEnv(QStringLiteral("SCHOOL_TIME_ZONE= Europe/Berlin \n"));
    const auto read = [](const char *text) { return reading::tryParseDateTime(QString::fromLatin1(text)); };
    // Winter and summer time of the school, not the process's UTC+9.
    EXPECT_EQ(read("2026-03-01 08:00:00"), utc(2026, 3, 1, 7, 0));
    EXPECT_EQ(read("2026-07-01T08:00:00.250"), utc(2026, 7, 1, 6, 0, 250));
    // A designator still names its own instant.
    EXPECT_EQ(read("2026-03-01T08:00:00Z"), utc(2026, 3, 1, 8, 0));
    EXPECT_EQ(read("2026-03-01T08:00:00+09:00"), utc(2026, 2, 28, 23, 0));

    // The client's own stamps are written in the same zone, and read back to the same instant.
    const DateTime moment = utc(2026, 3, 1, 7, 0, 250) + std::chrono::microseconds(7);
    const QString stamp = localTimestamp(std::chrono::system_clock::time_point(moment));
    EXPECT_EQ(stamp, QStringLiteral("2026-03-01T08:00:00.250007"));
    EXPECT_EQ(read(stamp.toLatin1().constData()), moment);
    EXPECT_EQ(toQDateTime(moment).time(), QTime(8, 0, 0, 250));
    EXPECT_NO_THROW(WallClockZone::requireKnown());
}

TEST(WallClockZone, WithoutTheSettingTheProcessZoneHolds) {
    test::ScopedTimeZone far("Etc/GMT-9");
    test::loadEnv(QStringLiteral("SCHOOL_TIME_ZONE=\n"));
    EXPECT_EQ(reading::tryParseDateTime(QStringLiteral("2026-03-01 08:00:00")), utc(2026, 2, 28, 23, 0));
    EXPECT_EQ(localTimestamp(std::chrono::system_clock::time_point(utc(2026, 2, 28, 23, 0))),
              QStringLiteral("2026-03-01T08:00:00.000"));
    EXPECT_EQ(WallClockZone::school(), std::nullopt);
}

TEST(WallClockZone, AnUnknownNameIsRefusedNamingTheKey) {
    test::loadEnv(QStringLiteral("SCHOOL_TIME_ZONE=Europe/Berln\n"));
    try {
        WallClockZone::requireKnown();
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("SCHOOL_TIME_ZONE \"Europe/Berln\" is not")))
            << e.what();
    }
    EXPECT_EQ(WallClockZone::school(), std::nullopt);
}

}  // namespace
