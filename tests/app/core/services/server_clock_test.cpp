#include "core/services/server_clock.h"

#include "core/database/local_database.h"
#include "core/services/database_sync_service.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTimeZone>

using namespace veltra;
using namespace std::chrono_literals;
using veltra::test::FakeHttpServer;

namespace {

TEST(ServerClock, ReadsTheThreeHttpDateForms) {
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
    EXPECT_EQ(ServerClock::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), expected);
    EXPECT_EQ(ServerClock::parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), expected);
    EXPECT_EQ(ServerClock::parseHttpDate("Sun Nov  6 08:49:37 1994"), expected);
    for (const char *bad : {"", "Sun, 06 Nov 1994 08:49:37 CET", "Sun, 31 Feb 1994 08:49:37 GMT",
                            "Sun, 06 Now 1994 08:49:37 GMT", "1994-11-06T08:49:37Z"})
        EXPECT_EQ(ServerClock::parseHttpDate(bad), std::nullopt) << bad;
}

TEST(ServerClock, SaysHowFarAndWhichWayBeyondTwoMinutes) {
    const struct {
        std::chrono::seconds offset;
        const char *difference;
        bool warned;
    } cases[] = {
        {0s, "the same as the school server's", false},
        {12s, "12 s behind the school server", false},
        {-120s, "2 min ahead of the school server", false},
        {121s, "2 min behind the school server", true},
        {3780s, "1 h 3 min behind the school server", true},
        {-3600s, "1 h ahead of the school server", true},
        {-(26h + 5min), "26 h 5 min ahead of the school server", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.difference);
        EXPECT_EQ(ServerClock::difference(c.offset), QString::fromUtf8(c.difference));
        const auto warning = ServerClock::warning(c.offset);
        EXPECT_EQ(warning.has_value(), c.warned);
        if (warning) {
            EXPECT_EQ(*warning, QStringLiteral("This computer's clock is %1. Tell IT before an exam starts.")
                                    .arg(QString::fromUtf8(c.difference)));
        }
    }
    EXPECT_EQ(ServerClock::warning(std::nullopt), std::nullopt);
}

// A Date header as a server whose clock is `offset` away from this machine's would send it.
QByteArray dateHeader(std::chrono::seconds offset) {
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(offset.count());
    return QLocale::c().toString(at, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

class SyncClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::loadEnv(QStringLiteral("APP_NAME=Test\nAPI_BASE_URL=%1\nAPI_KEY=k\n").arg(server.baseUrl()));
    }
    void answerWithDate(std::optional<std::chrono::seconds> offset, int status = 200) {
        server.fallback.status = status;
        server.fallback.headers.clear();
        if (offset) server.fallback.headers.append({"Date", dateHeader(*offset)});
    }
    void sync() {
        try {
            test::waitFor(service.syncServerData());
        } catch (const DatabaseSyncException &) {
        }
    }

    test::SandboxEnvironment sandbox;
    FakeHttpServer server;
    std::shared_ptr<ServerClock> clock = std::make_shared<ServerClock>();
    DatabaseSyncService service{std::make_shared<QNetworkAccessManager>(), std::make_shared<LocalDatabase>(), clock};
};

TEST_F(SyncClockTest, EachSyncMeasuresTheClockAndLogsTheLineWhenItIsOff) {
    QSignalSpy changed(clock.get(), &ServerClock::changed);
    test::LogCapture logs;
    answerWithDate(-3600s);  // the server's clock an hour behind: this computer is an hour ahead
    sync();
    ASSERT_TRUE(clock->offset().has_value());
    // The header's whole seconds and the time the answer took leave a second of play.
    EXPECT_NEAR(double(clock->offset()->count()), -3600.0, 2.0);
    EXPECT_EQ(changed.count(), 1);
    const QStringList lines = logs.messages(QStringLiteral("veltra.sync"));
    EXPECT_EQ(lines.count(QStringLiteral("This computer's clock is 1 h ahead of the school server. Tell IT before an "
                                         "exam starts.")),
              1)
        << lines.join(u'\n').toStdString();

    // A failed run's answers count as well; within two minutes nothing is logged.
    logs.clear();
    answerWithDate(30s, 500);
    sync();
    EXPECT_NEAR(double(clock->offset()->count()), 30.0, 2.0);
    EXPECT_FALSE(logs.text().contains(QStringLiteral("This computer's clock"))) << logs.text().toStdString();

    // Answers without a Date header leave the last measurement as it was.
    answerWithDate(std::nullopt);
    sync();
    EXPECT_NEAR(double(clock->offset()->count()), 30.0, 2.0);
}

}  // namespace
