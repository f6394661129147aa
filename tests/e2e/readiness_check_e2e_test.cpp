// veltra-exam --check as IT runs it on a lab machine behind the school's proxy and CA (real
// programs: tinyproxy, nginx with a test CA, the school server), as it should be and with each
// thing that goes wrong on such a network; and GNOME's proxy settings against the environment's.
#include "core/database/local_database.h"
#include "core/services/database_sync_service.h"
#include "platform/network_proxy.h"
#include "support/school_network.h"
#include "support/school_server_process.h"
#include "support/test_support.h"
#include "support/update_feed.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimeZone>

#include <nlohmann/json.hpp>

using namespace veltra;
using veltra::test::SchoolNetwork;
using veltra::test::SchoolServerProcess;

namespace {

const QString kApiKey = QStringLiteral("check-e2e-key");
const QStringList kChecks = {"settings",    "school server",    "proxy",   "clock",  "time zone",
                             "data folder", "credential store", "desktop", "updates"};

struct CheckRun {
    int exitCode = -1;
    QString out;
    QString err;

    // "name: status: ..." of one check.
    QString line(const QString &check) const {
        for (const QString &l : out.split(u'\n'))
            if (l.startsWith(check + QStringLiteral(": "))) return l;
        return QString();
    }
};

class ReadinessCheckE2e : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SchoolNetwork::available()) GTEST_SKIP() << "needs root, nginx, tinyproxy, openssl and unshare";
        ASSERT_TRUE(net.ready()) << net.error().toStdString();
        QDir().mkpath(binDir + QStringLiteral("/assets"));
        QDir().mkpath(home);
        ASSERT_TRUE(QFile::copy(
            QDir(qEnvironmentVariable("VELTRA_BUILD_DIR")).filePath(QStringLiteral("src/veltra-exam")), program));
    }

    void writeSettings(const QString &base, const QString &more = QString()) {
        QFile env(binDir + QStringLiteral("/assets/.env.prod"));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly | QIODevice::Truncate));
        env.write(QStringLiteral(
                      "APP_NAME=Veltra Exam\nAPP_VERSION=1.0.0\nAPI_BASE_URL=%1\nAPI_KEY=%2\nSCHOOL_TIME_ZONE=%3\n")
                      .arg(base, kApiKey, QString::fromUtf8(QTimeZone::systemTimeZoneId()))
                      .toUtf8() +
                  more.toUtf8());
    }

    // The student's database, synchronised once through the proxy as the client would.
    void synchroniseOnce(const QString &base, const QString &proxy) {
        platform::useEnvironmentProxiesFirst();
        const QSslConfiguration old = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = old;
        trusting.addCaCertificate(net.ca());
        QSslConfiguration::setDefaultConfiguration(trusting);
        {
            test::ScopedEnv env{{"HOME", home.toUtf8().constData()},
                                {"XDG_DATA_HOME", nullptr},
                                {"https_proxy", proxy.toUtf8().constData()}};
            test::loadEnv(QStringLiteral("API_BASE_URL=%1\nAPI_KEY=%2\n").arg(base, kApiKey));
            LocalDatabase::configureDatabaseFactory();
            DatabaseSyncService service(std::make_shared<QNetworkAccessManager>(), std::make_shared<LocalDatabase>());
            test::waitFor(service.syncServerData(), 120000);
        }
        QSslConfiguration::setDefaultConfiguration(old);
    }

    // The real program as IT runs it over ssh: the student's home, no display. certDir, when
    // given, is the machine's certificate store for this run; wrapper runs the whole command.
    CheckRun check(const QStringList &args, const QProcessEnvironment &extra = {}, const QString &certDir = {},
                   const QStringList &wrapper = {}) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        for (const char *name : {"XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "https_proxy",
                                 "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LD_LIBRARY_PATH"),
                   QDir(qEnvironmentVariable("VELTRA_BUILD_DIR")).filePath(QStringLiteral("src")));
        env.insert(extra);
        p.setProcessEnvironment(env);
        QStringList command = wrapper + QStringList{program} + args;
        if (!certDir.isEmpty()) command = SchoolNetwork::trustingCommand(certDir, command.first(), command.mid(1));
        p.start(command.first(), command.mid(1));
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    static QProcessEnvironment envWith(std::initializer_list<std::pair<const char *, QString>> values) {
        QProcessEnvironment e;
        for (const auto &[name, value] : values) e.insert(QString::fromLatin1(name), value);
        return e;
    }

    // Every file below dir with its size and content, to show that nothing was written.
    static QStringList snapshot(const QString &dir) {
        QStringList files;
        QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            const QByteArray hash = f.open(QIODevice::ReadOnly)
                                        ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()
                                        : "dir";
            files << path + u' ' + QString::fromLatin1(hash) + u' ' +
                         QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
        }
        files.sort();
        return files;
    }

    SchoolServerProcess school{{QStringLiteral("--api-key"), kApiKey}};
    SchoolNetwork net;
    QTemporaryDir dir;
    QString binDir = dir.filePath(QStringLiteral("bin"));
    QString program = dir.filePath(QStringLiteral("bin/veltra-exam"));
    QString home = dir.filePath(QStringLiteral("student"));
};

TEST_F(ReadinessCheckE2e, BehindTheSchoolsProxyAndCaAsItShouldBeThenWithEachFault) {
    const QString base = net.startServer(SchoolNetwork::Certificate::valid, school.port());
    const QString proxy = net.startProxy(SchoolNetwork::ProxyMode::open);
    // The same server with its clock an hour behind this machine's.
    const QString lateBase =
        net.startServer(SchoolNetwork::Certificate::valid, school.port(),
                        envWith({{"LD_PRELOAD", QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1")},
                                 {"FAKETIME", QStringLiteral("-1h")},
                                 {"FAKETIME_DONT_FAKE_MONOTONIC", QStringLiteral("1")}}));
    ASSERT_FALSE(base.isEmpty() || proxy.isEmpty() || lateBase.isEmpty()) << net.error().toStdString();
    synchroniseOnce(base, proxy);
    const auto proxied = envWith({{"https_proxy", proxy}});
    // The lock of a running client would be made here (scripts/run-tests-in-session sets it).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QStringLiteral("/nonexistent"));

    writeSettings(base);
    const QStringList homeBefore = snapshot(home);
    const QStringList runtimeBefore = snapshot(runtime);
    const CheckRun ready = check({QStringLiteral("--check")}, proxied, net.trustingCertDir());
    EXPECT_EQ(ready.exitCode, 0) << ready.out.toStdString() << ready.err.toStdString();
    const QStringList lines = ready.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kChecks.size()) << ready.out.toStdString();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(kChecks[i] + QStringLiteral(": "))) << lines[i].toStdString();
    const QRegularExpression server(QStringLiteral(
        "^school server: ok: school\\.test answered HTTP 200 in \\d+ ms; TLS 1\\.[23], certificate issued by "
        "\"Veltra Test School CA\" \\(Veltra Test School\\), valid until \\d{4}-\\d\\d-\\d\\d$"));
    EXPECT_TRUE(server.match(ready.line(QStringLiteral("school server"))).hasMatch()) << ready.out.toStdString();
    EXPECT_EQ(ready.line(QStringLiteral("proxy")), QStringLiteral("proxy: ok: %1 (from https_proxy)").arg(proxy));
    EXPECT_TRUE(ready.line(QStringLiteral("clock")).startsWith(QStringLiteral("clock: ok: this computer's clock is ")));
    EXPECT_TRUE(ready.line(QStringLiteral("data folder")).contains(QStringLiteral(": ok: ")));
    EXPECT_TRUE(
        ready.line(QStringLiteral("data folder")).contains(QStringLiteral("0 queued submissions, last synchronised ")));
    EXPECT_TRUE(ready.line(QStringLiteral("settings")).endsWith(QStringLiteral("API key set")));
    EXPECT_FALSE(ready.out.contains(kApiKey));
    // It wrote nothing and took no lock.
    EXPECT_EQ(snapshot(home), homeBefore);
    EXPECT_EQ(snapshot(runtime), runtimeBefore);

    const CheckRun json = check({QStringLiteral("--check"), QStringLiteral("--json")}, proxied, net.trustingCertDir());
    EXPECT_EQ(json.exitCode, 0);
    const auto parsed = nlohmann::json::parse(json.out.toStdString(), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json.out.toStdString();
    EXPECT_EQ(parsed["ready"], true);
    ASSERT_EQ(parsed["checks"].size(), size_t(kChecks.size()));
    for (int i = 0; i < kChecks.size(); ++i) EXPECT_EQ(parsed["checks"][size_t(i)]["check"], kChecks[i].toStdString());
    EXPECT_EQ(parsed["checks"][1]["details"]["status"], 200);
    EXPECT_EQ(parsed["checks"][2]["details"]["source"], "https_proxy");

    // The school's CA not in this machine's store.
    const CheckRun untrusted = check({QStringLiteral("--check")}, proxied);
    EXPECT_EQ(untrusted.exitCode, 1);
    EXPECT_TRUE(untrusted.line(QStringLiteral("school server"))
                    .startsWith(QStringLiteral("school server: problem: school.test gave no answer after ")))
        << untrusted.out.toStdString();
    EXPECT_TRUE(untrusted.line(QStringLiteral("school server"))
                    .contains(QStringLiteral(
                        "TLS handshake with school.test failed: the certificate of school.test was issued by "
                        "\"Veltra Test School CA\" (Veltra Test School), which this computer does not trust. "
                        "Put the school's CA certificate into this computer's store")))
        << untrusted.out.toStdString();
    EXPECT_TRUE(untrusted.line(QStringLiteral("clock")).startsWith(QStringLiteral("clock: warning: not compared")));

    // The server's clock an hour off.
    writeSettings(lateBase);
    const CheckRun late = check({QStringLiteral("--check")}, proxied, net.trustingCertDir());
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_TRUE(
        late.line(QStringLiteral("clock"))
            .startsWith(QStringLiteral(
                "clock: problem: this computer's clock is 1 h ahead of the school server. Set this computer's clock")))
        << late.out.toStdString();
    EXPECT_TRUE(late.line(QStringLiteral("school server")).contains(QStringLiteral(": ok: ")));

    // A proxy that is not there.
    writeSettings(base);
    const QString absent = QStringLiteral("http://127.0.0.1:%1").arg(SchoolNetwork::freePort());
    const CheckRun noProxy =
        check({QStringLiteral("--check")}, envWith({{"https_proxy", absent}}), net.trustingCertDir());
    EXPECT_EQ(noProxy.exitCode, 1);
    EXPECT_TRUE(
        noProxy.line(QStringLiteral("proxy"))
            .startsWith(
                QStringLiteral("proxy: problem: the proxy %1 (from https_proxy) refused the connection").arg(absent)))
        << noProxy.out.toStdString();
}

TEST_F(ReadinessCheckE2e, TheUpdatesLineReadsTheSignedFeedThroughTheProxy) {
    const QString feedDir = dir.filePath(QStringLiteral("feed"));
    QDir().mkpath(feedDir);
    const QByteArray package = "not really a package";
    test::writeFile(feedDir + QStringLiteral("/veltra-exam-1.1.0-linux-full.tar.gz"), package);
    test::writeFile(
        feedDir + QStringLiteral("/releases.linux.json"),
        test::releaseIndex(QStringLiteral("1.1.0"), QStringLiteral("veltra-exam-1.1.0-linux-full.tar.gz"), package));
    test::MinisignTool key(dir.filePath(QStringLiteral("keys")));
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.sign(feedDir + QStringLiteral("/releases.linux.json")));
    // The copy of the program is an installation of 1.0.0: its root is the parent of bin/.
    test::writeFile(dir.filePath(QStringLiteral("veltra-install.json")),
                    test::installManifest(QStringLiteral("1.0.0")));
    SchoolServerProcess feedServer{{QStringLiteral("--updates-dir"), feedDir}};
    const QString base = net.startServer(SchoolNetwork::Certificate::valid, school.port());
    const QString feed =
        net.startServer(SchoolNetwork::Certificate::valid, feedServer.port()) + QStringLiteral("/updates");
    const QString proxy = net.startProxy(SchoolNetwork::ProxyMode::open);
    ASSERT_FALSE(base.isEmpty() || proxy.isEmpty()) << net.error().toStdString();
    writeSettings(base, QStringLiteral("UPDATE_FEED_URL=%1\nUPDATE_FEED_PUBLIC_KEY=%2\n").arg(feed, key.publicKey()));
    const CheckRun run = check({QStringLiteral("--check")}, envWith({{"https_proxy", proxy}}), net.trustingCertDir());
    EXPECT_EQ(run.line(QStringLiteral("updates")),
              QStringLiteral(
                  "updates: warning: %1, signed, offers 1.1.0 (this is 1.0.0): the client installs it before anyone "
                  "signs in. Start the client once to install it before the exam")
                  .arg(feed))
        << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(net.proxyLog().contains(QStringLiteral("CONNECT school.test:%1").arg(QUrl(feed).port())));
}

TEST_F(ReadinessCheckE2e, ItCannotRunWithoutItsSettingsOrWithArgumentsItDoesNotKnow) {
    const CheckRun unknown = check({QStringLiteral("--check"), QStringLiteral("--verbose")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err,
              QStringLiteral("veltra-exam: unknown argument --verbose\nusage: veltra-exam --check [--json]\n"));
    const CheckRun noSettings = check({QStringLiteral("--check")});
    EXPECT_EQ(noSettings.exitCode, 2);
    EXPECT_TRUE(noSettings.err.startsWith(QStringLiteral("veltra-exam: cannot read the settings: ")))
        << noSettings.err.toStdString();
    EXPECT_EQ(noSettings.out, QString());
}

// On a GNOME desktop with libproxy's GNOME plug-in, Qt alone would take the desktop's proxy
// settings and skip the environment's. The environment wins; without it the desktop's count.
TEST_F(ReadinessCheckE2e, TheEnvironmentsProxyWinsOverGnomesAndGnomesCountsWithoutIt) {
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/libproxy/0.4.18/modules/config_gnome3.so")))
        GTEST_SKIP() << "libproxy1-plugin-gsettings is not installed";
    const QString base = net.startServer(SchoolNetwork::Certificate::valid, school.port());
    const QString proxy = net.startProxy(SchoolNetwork::ProxyMode::open);
    ASSERT_FALSE(base.isEmpty() || proxy.isEmpty()) << net.error().toStdString();
    writeSettings(base);
    const struct {
        const char *name;
        const char *mode;  // GNOME's proxy mode
        bool environment;  // https_proxy names the proxy
        const char *source;
    } cases[] = {
        {"GNOME says none, the environment names the proxy", "none", true, "https_proxy"},
        {"GNOME names the proxy, the environment nothing", "manual", false, "the desktop's settings"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir session;
        QDir().mkpath(session.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(session.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto env = envWith({{"XDG_CONFIG_HOME", session.filePath(QStringLiteral("config"))},
                            {"XDG_RUNTIME_DIR", session.filePath(QStringLiteral("runtime"))},
                            {"XDG_CURRENT_DESKTOP", QStringLiteral("GNOME")},
                            {"DESKTOP_SESSION", QStringLiteral("gnome")},
                            {"PROXY_PORT", QString::number(QUrl(proxy).port())},
                            {"PROXY_MODE", QString::fromLatin1(c.mode)}});
        if (c.environment) env.insert(QStringLiteral("https_proxy"), proxy);
        // A desktop session of its own: its bus, GNOME's settings in a private dconf.
        const QStringList gnome{
            QStringLiteral("dbus-run-session"),
            QStringLiteral("--"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("gsettings set org.gnome.system.proxy.https host 127.0.0.1 && "
                           "gsettings set org.gnome.system.proxy.https port \"$PROXY_PORT\" && "
                           "gsettings set org.gnome.system.proxy mode \"$PROXY_MODE\" && exec \"$@\""),
            QStringLiteral("sh")};
        const CheckRun run = check({QStringLiteral("--check")}, env, net.trustingCertDir(), gnome);
        EXPECT_EQ(run.line(QStringLiteral("proxy")),
                  QStringLiteral("proxy: ok: %1 (from %2)").arg(proxy, QString::fromUtf8(c.source)))
            << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(
            run.line(QStringLiteral("school server")).contains(QStringLiteral(": ok: school.test answered HTTP 200")))
            << run.out.toStdString();
    }
}

}  // namespace
