// The sign-in screen with the real update framework against a feed that cannot deliver: each
// time, sign-in goes on with the installed version.
#include "auth_fixture.h"
#include "support/fakes.h"

#include "core/di/injection_container.h"
#include "core/services/update_service.h"
#include "core/services/velopack_update_service.h"
#include "core/widgets/app_button.h"
#include "features/auth/view/login_screen.h"
#include "features/auth/view/update_install_dialog.h"
#include "platform/updates/feed_update_framework.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/screen_test.h"
#include "support/update_feed.h"

#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace veltra {
namespace {

using test::FakeHttpServer;

struct FeedCase {
    const char *name;
    FakeHttpServer::Answer index;
    FakeHttpServer::Answer package;
    bool readOnlyInstallation;
    bool installFails;  // the update is offered, and installing it fails
    const char *logged;
};

class LoginUpdateTest : public test::ScreenTest, public ::testing::WithParamInterface<FeedCase> {
protected:
    void SetUp() override {
        test::addSmallSchool(db);
        ScreenTest::SetUp();
        sl.replaceSingleton<LocalDatabase>(db.database);
        sl.replaceSingleton<QNetworkAccessManager>(std::make_shared<QNetworkAccessManager>());
        sl.replaceSingleton<AuthRepository>(std::make_shared<AuthRepository>(db.database, store));
        sl.replaceSingleton<DatabaseSyncService>(sync);

        // An installation of 1.0.0 and a feed on a loopback server offering 1.1.0.
        root = QDir(dir.path()).filePath(QStringLiteral("install"));
        test::writeFile(QDir(root).filePath(QStringLiteral("veltra-install.json")),
                        test::installManifest(QStringLiteral("1.0.0")));
        test::writeFile(QDir(root).filePath(QStringLiteral("lib/data.txt")), "old");
        server.fallback = {404, std::nullopt, "missing"};
        server.answers["/updates/releases.linux.json"] = GetParam().index;
        server.answers["/updates/veltra-exam-1.1.0-full.tar.gz"] = GetParam().package;
        test::loadEnv(QStringLiteral("UPDATE_FEED_URL=%1/updates\n").arg(server.baseUrl()));

        platform::FeedUpdateOptions options;
        options.installRoot = root;
        options.executable = QDir(root).filePath(QStringLiteral("bin/veltra-exam"));
        options.checkDeadlineMs = 1000;
        auto framework = std::make_shared<platform::FeedUpdateFramework>(options);
        test::waitFor(framework->initialize(UpdateService::feedSettings()));
        sl.replaceSingleton<UpdateService>(std::make_shared<UpdateService>(framework));
        sl.replaceSingleton<VelopackUpdateService>(std::make_shared<VelopackUpdateService>(framework));
    }
    void TearDown() override {
        QFile::setPermissions(QDir(root).filePath(QStringLiteral("lib")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ScreenTest::TearDown();
    }

    QTemporaryDir dir;
    QString root;
    FakeHttpServer server;
    test::TestDatabase db;
    std::shared_ptr<test::MemoryCredentialStore> store = std::make_shared<test::MemoryCredentialStore>();
    std::shared_ptr<test::FakeSyncService> sync = std::make_shared<test::FakeSyncService>();
    test::LogCapture logs;
};

TEST_P(LoginUpdateTest, SignInGoesOnWithTheInstalledVersion) {
    const FeedCase &c = GetParam();
    if (c.readOnlyInstallation)
        QFile::setPermissions(QDir(root).filePath(QStringLiteral("lib")), QFile::ReadOwner | QFile::ExeOwner);
    // Listened to before it is shown: a quick check can be over while the window is exposed.
    auto *screen = new LoginScreen;
    QSignalSpy finished(screen, &LoginScreen::startupChecksFinished);
    showHome(screen);
    if (c.installFails) {
        ModalDialog *dialog = waitForDialog();
        ASSERT_NE(qobject_cast<UpdateInstallDialog *>(dialog), nullptr);
        EXPECT_FALSE(isShown(QStringLiteral("Continue without updating"), dialog)) << "required while it can be installed";
        click(find<AppButton>(QStringLiteral("Install Update"), dialog));
        ASSERT_TRUE(test::waitUntil([&] { return isShown(QStringLiteral("Retry"), dialog); }, 15000));
        EXPECT_TRUE(isShown(QStringLiteral("The update package could not be found on the update server."), dialog));
        EXPECT_EQ(sync->runs, 0);
        click(find<AppButton>(QStringLiteral("Continue without updating"), dialog));
    }
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }, 15000));
    settle();
    EXPECT_TRUE(visibleDialogs().isEmpty());
    EXPECT_EQ(sync->runs, 1);
    EXPECT_TRUE(isShown(QStringLiteral("Database synced")));
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("Username"))->isEnabled());
    EXPECT_EQ(test::readFile(QDir(root).filePath(QStringLiteral("lib/data.txt"))), "old");
    const QStringList logged = logs.messages(QStringLiteral("veltra.update"));
    EXPECT_EQ(logged.filter(QString::fromLatin1(c.logged)).size(), 1) << logged.join(u'\n').toStdString();
}

QByteArray offeredIndex() {
    return test::releaseIndex(QStringLiteral("1.1.0"), QStringLiteral("veltra-exam-1.1.0-full.tar.gz"), "package");
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, LoginUpdateTest,
    ::testing::Values(
        FeedCase{"stalled", {200, std::nullopt, offeredIndex(), {}, FakeHttpServer::Answer::Delivery::stalled},
                 {404}, false, false, "timeout"},
        FeedCase{"oversized",
                 {200, std::nullopt, QByteArray(platform::FeedUpdateFramework::maxIndexBytes + 1, ' ')},
                 {404}, false, false, "more than the 1048576 bytes"},
        FeedCase{"readOnlyInstallation", {200, std::nullopt, offeredIndex()}, {200, std::nullopt, "package"}, true,
                 false, "cannot be applied by this user here"},
        FeedCase{"failedDownload", {200, std::nullopt, offeredIndex()}, {404}, false, true,
                 "could not be installed; going on with version 1.0.0"}),
    [](const ::testing::TestParamInfo<FeedCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra
