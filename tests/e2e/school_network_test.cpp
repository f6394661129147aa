// A lab machine on a school's network, with real programs: the school server behind nginx with
// certificates from a test CA, at school.test, a name that only the proxy (tinyproxy) can
// reach. The synchronisation, the update feed and veltra-exam --check go through it.
#include "core/database/local_database.h"
#include "core/services/api_request.h"
#include "core/services/database_sync_service.h"
#include "platform/network_proxy.h"
#include "platform/updates/feed_update_framework.h"
#include "support/log_capture.h"
#include "support/school_network.h"
#include "support/school_server_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

using namespace veltra;
using veltra::test::SchoolNetwork;
using veltra::test::SchoolServerProcess;
using veltra::test::ScopedEnv;

namespace {

const QString kApiKey = QStringLiteral("network-e2e-key");

// The test CA in this process's default TLS configuration, never in the machine's store.
class TrustedCa {
public:
    explicit TrustedCa(const QSslCertificate &ca) : old_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration c = old_;
        c.addCaCertificate(ca);
        QSslConfiguration::setDefaultConfiguration(c);
    }
    ~TrustedCa() { QSslConfiguration::setDefaultConfiguration(old_); }

private:
    QSslConfiguration old_;
};

class SchoolNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SchoolNetwork::available()) GTEST_SKIP() << "needs root, nginx, tinyproxy, openssl and unshare";
        ASSERT_TRUE(net.ready()) << net.error().toStdString();
        platform::useEnvironmentProxiesFirst();
    }

    // One synchronisation of a new database at base, with the environment as it is; the
    // failure's message, or empty when it succeeded.
    QString syncOnce(const QString &base) {
        test::SandboxEnvironment sandbox(
            QStringLiteral("APP_NAME=Test\nAPI_BASE_URL=%1\nAPI_KEY=%2\nAPI_TIMEOUT_SECONDS=20\n").arg(base, kApiKey));
        DatabaseSyncService service(std::make_shared<QNetworkAccessManager>(), std::make_shared<LocalDatabase>());
        try {
            test::waitFor(service.syncServerData(), 120000);
            return QString();
        } catch (const DatabaseSyncException &e) {
            return e.message();
        }
    }

    SchoolServerProcess school{{QStringLiteral("--api-key"), kApiKey}};
    SchoolNetwork net;
};

TEST_F(SchoolNetworkTest, TheSyncAndTheUpdateFeedGoThroughTheProxyThatAloneReachesTheServer) {
    QTemporaryDir feed;
    QFile releases(feed.filePath(QStringLiteral("releases.linux.json")));
    ASSERT_TRUE(releases.open(QIODevice::WriteOnly));
    releases.write(R"({"Assets":[{"PackageId":"veltra-exam","Version":"1.1.0","Type":"Full","FileName":"p.tar.gz",)"
                   R"("SHA256":"00","Size":1,"NotesMarkdown":""}]})");
    releases.close();
    SchoolServerProcess feedServer{{QStringLiteral("--updates-dir"), feed.path()}};
    const QString base = net.startServer(SchoolNetwork::Certificate::valid, school.port());
    const QString feedBase = net.startServer(SchoolNetwork::Certificate::valid, feedServer.port());
    const QString proxy = net.startProxy(SchoolNetwork::ProxyMode::open);
    ASSERT_FALSE(base.isEmpty() || feedBase.isEmpty() || proxy.isEmpty()) << net.error().toStdString();
    TrustedCa trusted(net.ca());

    {
        // Without the proxy the name leads nowhere: a test that passed this way would prove nothing.
        ScopedEnv env{
            {"https_proxy", nullptr}, {"HTTPS_PROXY", nullptr}, {"http_proxy", nullptr}, {"HTTP_PROXY", nullptr}};
        EXPECT_TRUE(syncOnce(base).contains(QStringLiteral("school.test"))) << syncOnce(base).toStdString();
    }
    ScopedEnv env{{"https_proxy", proxy.toUtf8().constData()}, {"no_proxy", "localhost,127.0.0.1"}};
    EXPECT_EQ(syncOnce(base), QString());
    EXPECT_TRUE(net.proxyLog().contains(QStringLiteral("CONNECT school.test:%1").arg(QUrl(base).port())))
        << net.proxyLog().toStdString();

    QTemporaryDir install;
    QFile manifest(install.filePath(QStringLiteral("veltra-install.json")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"PackageId":"veltra-exam","Version":"1.0.0"})");
    manifest.close();
    platform::FeedUpdateOptions options;
    options.installRoot = install.path();
    platform::FeedUpdateFramework framework(options);
    test::waitFor(framework.initialize({QStringLiteral("linux"), feedBase + QStringLiteral("/updates/"), QString()}));
    const auto offered = test::waitFor(framework.latestUpdate(QStringLiteral("linux")));
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(offered->targetFullRelease.version, QStringLiteral("1.1.0"));
    EXPECT_TRUE(net.proxyLog().contains(QStringLiteral("CONNECT school.test:%1").arg(QUrl(feedBase).port())))
        << net.proxyLog().toStdString();
}

TEST_F(SchoolNetworkTest, AProxyThatRefusesOrAsksForCredentialsIsNamedInTheCauseAndTheLog) {
    const QString base = net.startServer(SchoolNetwork::Certificate::valid, school.port());
    const QString refusing = net.startProxy(SchoolNetwork::ProxyMode::refusing);
    const QString guarded = net.startProxy(SchoolNetwork::ProxyMode::credentials);
    ASSERT_FALSE(base.isEmpty() || refusing.isEmpty() || guarded.isEmpty()) << net.error().toStdString();
    const QString absent = QStringLiteral("http://127.0.0.1:%1").arg(SchoolNetwork::freePort());
    TrustedCa trusted(net.ca());
    const auto withCredentials = [](const QString &proxy, const char *password) {
        QUrl url(proxy);
        url.setUserName(QStringLiteral("teacher"));
        url.setPassword(QString::fromLatin1(password));
        return url.toString();
    };
    const struct {
        const char *name;
        QString proxy;
        QString shown;  // the proxy as the cause names it
        const char *cause;
    } cases[] = {
        {"refuses this computer", refusing, refusing + QStringLiteral(" (from https_proxy)"),
         " refused the connection: "},
        {"nobody listens", absent, absent + QStringLiteral(" (from https_proxy)"), " refused the connection: "},
        {"asks for credentials", guarded, guarded + QStringLiteral(" (from https_proxy)"),
         " asks for credentials (HTTP 407 Proxy Authentication Required)"},
        {"wrong credentials", withCredentials(guarded, "wrong-chalk"),
         guarded + QStringLiteral(" (from https_proxy, with a user name and password)"), ": "},
        {"the right credentials", withCredentials(guarded, "chalk"), QString(), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env{{"https_proxy", c.proxy.toUtf8().constData()}};
        test::LogCapture logs;
        const QString failure = syncOnce(base);
        if (!c.cause) {
            EXPECT_EQ(failure, QString());
            continue;
        }
        const QString named = QStringLiteral("the proxy ") + c.shown + QString::fromUtf8(c.cause);
        EXPECT_TRUE(failure.contains(named)) << failure.toStdString();
        EXPECT_TRUE(logs.text().contains(QStringLiteral("Synchronisation failed while fetching users: ")))
            << logs.text().toStdString();
        EXPECT_TRUE(logs.text().contains(named)) << logs.text().toStdString();
        EXPECT_FALSE(failure.contains(QStringLiteral("chalk")) || logs.text().contains(QStringLiteral("chalk")));
    }
}

TEST_F(SchoolNetworkTest, ACertificateThatIsNotAcceptedSaysWhy) {
    const QString proxy = net.startProxy(SchoolNetwork::ProxyMode::open);
    const QString valid = net.startServer(SchoolNetwork::Certificate::valid, school.port());
    const QString expired = net.startServer(SchoolNetwork::Certificate::expired, school.port());
    const QString otherHost = net.startServer(SchoolNetwork::Certificate::otherHost, school.port());
    ASSERT_FALSE(proxy.isEmpty() || valid.isEmpty() || expired.isEmpty() || otherHost.isEmpty())
        << net.error().toStdString();
    ScopedEnv env{{"https_proxy", proxy.toUtf8().constData()}};
    using Kind = ApiRequestException::Kind;
    const struct {
        const char *name;
        QString base;
        bool trusted;
        Kind kind;
        const char *cause;
    } cases[] = {
        {"untrusted issuer", valid, false, Kind::tlsUntrustedIssuer,
         "TLS handshake with school.test failed: the certificate of school.test was issued by \"Veltra Test School "
         "CA\" "
         "(Veltra Test School), which this computer does not trust"},
        {"expired", expired, true, Kind::tlsValidity,
         "TLS handshake with school.test failed: the certificate \"school.test\" expired on 2020-02-01 00:00 UTC "
         "(this computer's clock says "},
        {"other host", otherHost, true, Kind::tlsHostName,
         "TLS handshake with school.test failed: the certificate is for other.test, not for school.test"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TrustedCa> trust;
        if (c.trusted) trust.emplace(net.ca());
        test::loadEnv(QStringLiteral("API_BASE_URL=%1\nAPI_KEY=%2\n").arg(c.base, kApiKey));
        QNetworkAccessManager http;
        try {
            test::waitFor(api::send(http, api::buildRequest(QStringLiteral("/apis/api_school_year/get_all")), "GET"),
                          60000);
            ADD_FAILURE() << "the handshake succeeded";
        } catch (const ApiRequestException &e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.cause))) << e.message().toStdString();
        }
    }
    // Trusted and right, the same request is answered.
    TrustedCa trust(net.ca());
    test::loadEnv(QStringLiteral("API_BASE_URL=%1\nAPI_KEY=%2\n").arg(valid, kApiKey));
    QNetworkAccessManager http;
    const ApiResponse answer = test::waitFor(
        api::send(http, api::buildRequest(QStringLiteral("/apis/api_school_year/get_all")), "GET"), 60000);
    EXPECT_EQ(answer.statusCode, 200);
    ASSERT_TRUE(answer.tls.has_value());
    EXPECT_EQ(answer.tls->certificate.subjectInfo(QSslCertificate::CommonName).value(0), QStringLiteral("school.test"));
}

}  // namespace
