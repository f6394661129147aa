// The lines of veltra-exam --check, each passing and failing, in the test process. The real
// program behind a proxy and a TLS server is in tests/e2e/school_network_test.cpp.
#include "readiness/checks.h"

#include "core/database/app_database_schema.h"
#include "platform/network_proxy.h"
#include "support/fake_http_server.h"
#include "support/test_database.h"
#include "support/test_support.h"
#include "support/x_desktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocalServer>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/mount.h>
#include <unistd.h>

using namespace veltra;
using namespace veltra::readiness;
using veltra::test::FakeHttpServer;
using veltra::test::ScopedEnv;

namespace {

QByteArray httpDate(std::chrono::seconds fromNow) {
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc().addSecs(fromNow.count()),
                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

std::string describe(const CheckLine &l) {
    return (l.name + QStringLiteral(": ") + l.message + QStringLiteral(" | ") + l.action).toStdString();
}

TEST(ReadinessSettings, TheAddressAndTheKeyAreCheckedAndTheKeyNeverShown) {
    const struct {
        const char *name;
        const char *env;
        Status status;
        const char *says;
    } cases[] = {
        {"sound", "API_BASE_URL=https://school.test/\nAPI_KEY=k-98765\n", Status::ok,
         "server https://school.test, API key set"},
        {"no address", "API_KEY=k-98765\n", Status::problem, "API_BASE_URL is empty"},
        {"plain http elsewhere", "API_BASE_URL=http://school.test\nAPI_KEY=k-98765\n", Status::problem,
         "API_BASE_URL must be an https address"},
        {"no key", "API_BASE_URL=https://school.test\n", Status::problem, "API_KEY is empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::loadEnv(QString::fromUtf8(c.env));
        const CheckLine line = settingsLine(QStringLiteral("/opt/veltra/bin/assets/.env.prod"), {});
        EXPECT_EQ(line.status, c.status);
        EXPECT_TRUE(line.message.startsWith(QStringLiteral("/opt/veltra/bin/assets/.env.prod: "))) << describe(line);
        EXPECT_TRUE(line.message.contains(QString::fromUtf8(c.says))) << describe(line);
        EXPECT_FALSE(QString::fromStdString(line.details.dump()).contains(QStringLiteral("k-98765")));
        EXPECT_FALSE(line.message.contains(QStringLiteral("k-98765")));
        EXPECT_EQ(line.action.isEmpty(), c.status == Status::ok);
    }
    test::loadEnv(QStringLiteral("API_BASE_URL=https://school.test\nAPI_KEY=k\n"));
    const CheckLine skipped = settingsLine(QStringLiteral("f"), {QStringLiteral("line 4: no '='")});
    EXPECT_EQ(skipped.status, Status::warning);
    EXPECT_TRUE(skipped.message.contains(QStringLiteral("line 4: no '='"))) << describe(skipped);
}

class ReadinessServerTest : public ::testing::Test {
protected:
    void useServer(const QString &base) {
        test::loadEnv(QStringLiteral("API_BASE_URL=%1\nAPI_KEY=k-98765\nAPI_TIMEOUT_SECONDS=5\n").arg(base));
    }
    ServerProbe probe() { return test::waitFor(probeServer(http)); }

    FakeHttpServer server;
    QNetworkAccessManager http;
};

TEST_F(ReadinessServerTest, OneAuthenticatedRequestGivesTheServerAndClockLines) {
    const struct {
        const char *name;
        int status;
        std::optional<std::chrono::seconds> serverAhead;  // none: no Date header
        Status serverStatus;
        const char *serverSays;
        Status clockStatus;
        const char *clockSays;
    } cases[] = {
        {"ready", 200, std::chrono::seconds(0), Status::ok, "answered HTTP 200 in ", Status::ok,
         "this computer's clock is "},
        {"key refused", 401, std::chrono::seconds(0), Status::problem, "HTTP 401 in ", Status::ok,
         "this computer's clock is "},
        {"server error", 500, std::chrono::seconds(0), Status::problem, "needs HTTP 200", Status::ok,
         "this computer's clock is "},
        {"clock an hour ahead", 200, std::chrono::seconds(-3600), Status::ok, "answered HTTP 200", Status::problem,
         "this computer's clock is 1 h ahead of the school server"},
        {"clock 3 min behind", 200, std::chrono::seconds(180), Status::ok, "answered HTTP 200", Status::problem,
         "this computer's clock is 3 min behind the school server"},
        {"no Date header", 200, std::nullopt, Status::ok, "answered HTTP 200", Status::warning, "no Date header"},
    };
    useServer(server.baseUrl());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        server.fallback.status = c.status;
        server.fallback.headers.clear();
        if (c.serverAhead) server.fallback.headers.append({"Date", httpDate(*c.serverAhead)});
        const ServerProbe p = probe();
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests.front().path, "/apis/api_school_year/get_all");
        EXPECT_EQ(server.requests.front().header("x-api-key"), QByteArray("k-98765"));
        const CheckLine s = serverLine(p);
        EXPECT_EQ(s.status, c.serverStatus) << describe(s);
        EXPECT_TRUE(s.message.contains(QString::fromUtf8(c.serverSays))) << describe(s);
        const CheckLine clock = clockLine(p);
        EXPECT_EQ(clock.status, c.clockStatus) << describe(clock);
        EXPECT_TRUE(clock.message.contains(QString::fromUtf8(c.clockSays))) << describe(clock);
        EXPECT_EQ(proxyLine(p).status, Status::ok);
        EXPECT_EQ(proxyLine(p).message, QStringLiteral("none: the school server is reached directly"));
    }
}

TEST_F(ReadinessServerTest, NoAnswerFailsTheServerAndLeavesTheClockUnchecked) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    useServer(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const ServerProbe p = probe();
    const CheckLine s = serverLine(p);
    EXPECT_EQ(s.status, Status::problem);
    EXPECT_TRUE(s.message.contains(QStringLiteral("Connection refused"))) << describe(s);
    EXPECT_EQ(clockLine(p).status, Status::warning);

    // Nothing is asked while the settings allow no address.
    test::loadEnv(QStringLiteral("API_BASE_URL=http://school.test\nAPI_KEY=k\n"));
    const ServerProbe none = probe();
    EXPECT_FALSE(none.tried);
    EXPECT_EQ(serverLine(none).status, Status::problem);
}

TEST_F(ReadinessServerTest, AProxyThatIsNotThereIsTheProxyLinesProblemAndNamedWithoutItsPassword) {
    platform::useEnvironmentProxiesFirst();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QByteArray proxy = QStringLiteral("http://teacher:s3cret@127.0.0.1:%1").arg(closed.serverPort()).toLatin1();
    closed.close();
    ScopedEnv env{{"https_proxy", proxy.constData()}, {"no_proxy", nullptr}, {"NO_PROXY", nullptr}};
    useServer(QStringLiteral("https://school.test"));
    const ServerProbe p = probe();
    const CheckLine line = proxyLine(p);
    EXPECT_EQ(line.status, Status::problem);
    const QString named = QStringLiteral(
                              "the proxy http://127.0.0.1:%1 (from https_proxy, with a user name and password) "
                              "refused the connection")
                              .arg(QUrl(QString::fromLatin1(proxy)).port());
    EXPECT_TRUE(line.message.startsWith(named)) << describe(line);
    EXPECT_TRUE(serverLine(p).message.contains(named)) << describe(serverLine(p));
    for (const CheckLine &l : {line, serverLine(p)}) EXPECT_FALSE(l.message.contains(QStringLiteral("s3cret")));
}

TEST(ReadinessZone, TheZoneInUseAndAWarningWhenTheMachineDiffers) {
    const struct {
        const char *name;
        const char *tz;
        const char *setting;
        Status status;
        const char *says;
    } cases[] = {
        {"machine's", "Europe/Berlin", "", Status::ok, "Europe/Berlin (UTC+0"},
        {"school's, same", "Europe/Berlin", "Europe/Berlin", Status::ok, "Europe/Berlin (UTC+0"},
        {"school's, far TZ", "Etc/GMT-9", "Europe/Berlin", Status::warning,
         "this computer's zone Etc/GMT-9 (UTC+09:00) differs"},
        {"unknown", "Europe/Berlin", "Europe/Berln", Status::problem, "\"Europe/Berln\" is not a time zone"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedTimeZone tz(c.tz);
        test::loadEnv(QStringLiteral("SCHOOL_TIME_ZONE=%1\n").arg(QString::fromUtf8(c.setting)));
        const CheckLine line = zoneLine();
        EXPECT_EQ(line.status, c.status) << describe(line);
        EXPECT_TRUE(line.message.contains(QString::fromUtf8(c.says))) << describe(line);
    }
}

TEST(ReadinessDataFolder, WritableSpaceSchemaAndQueuedSubmissions) {
    test::TestDatabase db;
    const QString dir = LocalDatabase::directoryPath();
    CheckLine line = test::waitFor(dataFolderLine());
    // A file that was never synchronised cannot be signed in on.
    EXPECT_EQ(line.status, Status::warning) << describe(line);
    EXPECT_TRUE(line.message.startsWith(dir + QStringLiteral(": writable, "))) << describe(line);
    EXPECT_TRUE(
        line.message.contains(QStringLiteral(" free, schema version 1, 0 queued submissions, never synchronised")))
        << describe(line);

    db.execute(QStringLiteral("INSERT INTO %1 (table_name, endpoint, synced_at, rows_count) VALUES (?, ?, ?, ?)")
                   .arg(tables::syncMetadata),
               {QStringLiteral("users"), QStringLiteral("api_users"), QStringLiteral("2027-01-02T07:55:00.120"), 3});
    line = test::waitFor(dataFolderLine());
    EXPECT_EQ(line.status, Status::ok) << describe(line);
    EXPECT_TRUE(line.message.endsWith(QStringLiteral("0 queued submissions, last synchronised 2027-01-02 07:55:00")))
        << describe(line);

    db.execute(QStringLiteral(
                   "INSERT INTO %1 (user_id, classlist_id, exam_id, payload_json, created_at) VALUES (?, ?, ?, ?, ?)")
                   .arg(tables::submissionOutbox),
               {1001, 1, 11, QStringLiteral("[]"), QStringLiteral("2027-01-02T08:00:00.000")});
    line = test::waitFor(dataFolderLine());
    EXPECT_EQ(line.status, Status::warning) << describe(line);
    EXPECT_TRUE(line.message.contains(QStringLiteral("1 queued submission,"))) << describe(line);
    EXPECT_TRUE(line.action.contains(QStringLiteral("veltra-exam --send-pending"))) << describe(line);

    // An attempt left open after its one reopen: nobody can go on with it, so it waits too.
    db.execute(QStringLiteral("INSERT INTO %1 (user_id, classlist_id, exam_id, exam_status_id, transmission_status_id, "
                              "reopen_minutes) VALUES (1001, 1, 12, 0, 0, 20)")
                   .arg(tables::examAttempts));
    db.execute(QStringLiteral("INSERT INTO %1 (user_id, classlist_id, exam_id, exam_item_id, item_order) "
                              "VALUES (1001, 1, 12, 121, 0)")
                   .arg(tables::examAttemptItems));
    line = test::waitFor(dataFolderLine());
    EXPECT_TRUE(line.message.contains(QStringLiteral("1 queued submission, 1 left open and can no longer be continued, "
                                                     "not queued yet")))
        << describe(line);
}

TEST(ReadinessDataFolder, AMissingFolderAndAFullDisk) {
    test::SandboxEnvironment sandbox;
    CheckLine line = test::waitFor(dataFolderLine());
    EXPECT_EQ(line.status, Status::warning);
    EXPECT_TRUE(line.message.contains(QStringLiteral("does not exist yet: the client creates it at its first start")))
        << describe(line);
    EXPECT_FALSE(QFileInfo::exists(LocalDatabase::directoryPath())) << "the check created the folder";

    if (::geteuid() != 0) GTEST_SKIP() << "a small disk needs root (mount)";
    const QString dir = LocalDatabase::directoryPath();
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=8m"), 0) << std::strerror(errno);
    line = test::waitFor(dataFolderLine());
    ::umount(QFile::encodeName(dir).constData());
    EXPECT_EQ(line.status, Status::problem) << describe(line);
    EXPECT_TRUE(line.message.contains(QStringLiteral("writable, 8 MB free"))) << describe(line);
    EXPECT_TRUE(line.action.startsWith(QStringLiteral("Free some space"))) << describe(line);
}

TEST(ReadinessCredentialStore, TheSecretServiceOnTheSessionBus) {
    // The tests run in a session with gnome-keyring (scripts/run-tests-in-session).
    const CheckLine here = credentialStoreLine();
    EXPECT_EQ(here.status, Status::ok) << describe(here);
    EXPECT_TRUE(here.message.startsWith(QStringLiteral("Secret Service reachable"))) << describe(here);
    {
        ScopedEnv env{{"DBUS_SESSION_BUS_ADDRESS", nullptr}, {"XDG_RUNTIME_DIR", "/nonexistent"}};
        const CheckLine none = credentialStoreLine();
        EXPECT_EQ(none.status, Status::warning) << describe(none);
        EXPECT_TRUE(none.message.contains(QStringLiteral("no session bus here"))) << describe(none);
    }
    // Buses of their own: one that would start gnome-keyring on demand, one that knows no service.
    QTemporaryDir dir;
    const QString bare = dir.filePath(QStringLiteral("bare.conf"));
    QFile system(QStringLiteral("/usr/share/dbus-1/session.conf"));
    ASSERT_TRUE(system.open(QIODevice::ReadOnly));
    QFile conf(bare);
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(system.readAll().replace("<standard_session_servicedirs />", ""));
    conf.close();
    const struct {
        QStringList config;
        Status status;
        const char *says;
    } buses[] = {
        {{QStringLiteral("--session")},
         Status::ok,
         "Secret Service reachable: the session bus starts it when the client asks"},
        {{QStringLiteral("--config-file=") + bare}, Status::problem, "no Secret Service on the session bus"},
    };
    for (const auto &b : buses) {
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"),
                  b.config + QStringList{QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(bus.waitForStarted(10000));
        ASSERT_TRUE(bus.waitForReadyRead(10000));
        const QByteArray address = bus.readLine().trimmed();
        {
            ScopedEnv env{{"DBUS_SESSION_BUS_ADDRESS", address.constData()}};
            const CheckLine line = credentialStoreLine();
            EXPECT_EQ(line.status, b.status) << describe(line);
            EXPECT_TRUE(line.message.startsWith(QString::fromUtf8(b.says))) << describe(line);
        }
        bus.terminate();
        bus.waitForFinished();
    }
}

TEST(ReadinessDesktop, NamesTheDesktopOrSaysWhyNot) {
    {
        ScopedEnv env{{"QT_QPA_PLATFORM", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}};
        const CheckLine none = desktopLine();
        EXPECT_EQ(none.status, Status::warning);
        EXPECT_TRUE(none.message.startsWith(QStringLiteral("not checked: no desktop in this session")))
            << describe(none);
    }
    {
        ScopedEnv env{{"QT_QPA_PLATFORM", "offscreen"}};
        EXPECT_EQ(desktopLine().status, Status::warning) << describe(desktopLine());
    }
    {
        ScopedEnv env{{"QT_QPA_PLATFORM", nullptr}, {"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", nullptr}};
        const CheckLine gone = desktopLine();
        EXPECT_EQ(gone.status, Status::problem) << describe(gone);
        EXPECT_EQ(gone.message, QStringLiteral("X11 display :4711 does not answer"));
    }
    // A compositor is whoever listens on the Wayland socket: this test program here.
    QTemporaryDir runtime;
    QLocalServer compositor;
    ASSERT_TRUE(compositor.listen(runtime.filePath(QStringLiteral("wayland-7"))));
    {
        ScopedEnv env{{"QT_QPA_PLATFORM", nullptr},
                      {"XDG_RUNTIME_DIR", runtime.path().toUtf8().constData()},
                      {"WAYLAND_DISPLAY", "wayland-7"},
                      {"XDG_SESSION_TYPE", "wayland"}};
        const CheckLine wayland = desktopLine();
        EXPECT_EQ(wayland.status, Status::ok) << describe(wayland);
        EXPECT_EQ(wayland.message, QStringLiteral("Wayland (wayland-7), compositor %1")
                                       .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    }
    test::XDesktop x;
    ASSERT_TRUE(x.ready());
    {
        ScopedEnv env{
            {"QT_QPA_PLATFORM", nullptr}, {"DISPLAY", x.display().toUtf8().constData()}, {"WAYLAND_DISPLAY", nullptr}};
        const CheckLine x11 = desktopLine();
        EXPECT_EQ(x11.status, Status::ok) << describe(x11);
        EXPECT_EQ(x11.message, QStringLiteral("X11 (%1), window manager Openbox").arg(x.display()));
    }
}

TEST(ReadinessOutput, OneLinePerCheckAndTheExitCode) {
    std::vector<CheckLine> lines{
        CheckLine::ok(QStringLiteral("settings"), QStringLiteral("f: server s, API key set")),
        CheckLine::warning(QStringLiteral("desktop"), QStringLiteral("not checked"), QStringLiteral("Run it there"))};
    EXPECT_EQ(asText(lines),
              QStringLiteral("settings: ok: f: server s, API key set\ndesktop: warning: not checked. Run it there\n"));
    EXPECT_EQ(exitCodeOf(lines), 0);
    lines.push_back(CheckLine::problem(QStringLiteral("clock"), QStringLiteral("off"), QStringLiteral("Set it")));
    EXPECT_EQ(exitCodeOf(lines), 1);
    const auto json = nlohmann::json::parse(asJson(lines).toStdString());
    EXPECT_EQ(json["ready"], false);
    ASSERT_EQ(json["checks"].size(), 3u);
    EXPECT_EQ(json["checks"][0]["action"], nullptr);
    EXPECT_EQ(json["checks"][2]["check"], "clock");
    EXPECT_EQ(json["checks"][2]["status"], "problem");
    EXPECT_EQ(json["checks"][2]["action"], "Set it");
}

}  // namespace

TEST(ReadinessUpdates, FeedSignatureNewerReleaseAndWhetherThisUserCouldApplyIt) {
    test::loadEnv(QStringLiteral("UPDATE_FEED_URL=https://school.test/updates\n"));
    const auto with = [](auto change) {
        UpdateReadiness r;
        r.configured = true;
        r.currentVersion = QStringLiteral("1.0.0");
        r.feed.installedVersion = QStringLiteral("1.0.0");
        r.feed.reachable = true;
        r.feed.signatureRequired = true;
        r.feed.signatureGood = true;
        change(r.feed);
        return r;
    };
    const auto newer = [](platform::FeedInspection &f) {
        f.newer = platform::ReleaseAsset{};
        f.newer->version = QStringLiteral("1.1.0");
    };
    const struct {
        const char *name;
        UpdateReadiness readiness;
        Status status;
        const char *says;
    } cases[] = {
        {"off", UpdateReadiness{}, Status::ok, "off: UPDATE_FEED_URL is empty"},
        {"signed, up to date", with([](auto &) {}), Status::ok,
         "https://school.test/updates, signed, nothing newer than 1.0.0"},
        {"unsigned", with([](auto &f) { f.signatureRequired = f.signatureGood = false; }), Status::warning,
         "not signed (UPDATE_FEED_PUBLIC_KEY is empty), nothing newer"},
        {"newer release", with(newer), Status::warning, "signed, offers 1.1.0 (this is 1.0.0): the client installs it"},
        {"newer, this user cannot apply it", with([&](auto &f) {
             newer(f);
             f.applyProblem = QStringLiteral("the installation belongs to root");
         }),
         Status::problem,
         "offers 1.1.0 (this is 1.0.0), which this user cannot apply: the installation belongs to root"},
        {"feed unreachable", with([](auto &f) {
             f.reachable = false;
             f.feedProblem = QStringLiteral("the feed did not answer within 15 s");
         }),
         Status::problem, "cannot be read: the feed did not answer within 15 s"},
        {"signature refused", with([](auto &f) {
             f.signatureGood = false;
             f.signatureProblem = QStringLiteral("signed by another key");
         }),
         Status::problem, "signature not accepted: signed by another key"},
        {"development build", with([](auto &f) { f.notUpdatable = QStringLiteral("not installed"); }), Status::ok,
         "this copy takes no updates from the feed: not installed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CheckLine line = updatesLine(c.readiness);
        EXPECT_EQ(line.status, c.status) << describe(line);
        EXPECT_TRUE(line.message.contains(QString::fromUtf8(c.says))) << describe(line);
    }
}
