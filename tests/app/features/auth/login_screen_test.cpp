#include "auth_fixture.h"
#include "support/fakes.h"

#include "core/database/app_database_schema.h"
#include "core/di/injection_container.h"
#include "core/services/database_sync_service.h"
#include "core/services/update_service.h"
#include "features/auth/view/login_screen.h"
#include "features/auth/view/update_install_dialog.h"
#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"
#include "platform/navigator.h"
#include "platform/notices.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace veltra {
namespace {

class FakeUpdateService : public UpdateService {
public:
    std::optional<UpdateCheckResult> result;  // none: the check fails
    QCoro::Task<UpdateCheckResult> checkForUpdate() const override {
        if (!result) throw std::runtime_error("feed unreachable");
        co_return *result;
    }
};

// The screen inside a navigator, with the sign-in services of a sandboxed school.
class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::addSmallSchool(db);
        sl.reset();
        // Every real registration, so the screen after sign-in finds its services too; then the
        // sandboxed database and the scripted checks in place of the real ones.
        test::waitFor(init());
        sl.replaceSingleton<LocalDatabase>(db.database);
        sl.replaceSingleton<QNetworkAccessManager>(std::make_shared<QNetworkAccessManager>());
        repository = std::make_shared<AuthRepository>(db.database, store);
        sl.replaceSingleton<AuthRepository>(repository);
        updates->result = UpdateCheckResult::noUpdate(QStringLiteral("0.1.0"));
        sl.replaceSingleton<UpdateService>(updates);
        sl.replaceSingleton<DatabaseSyncService>(sync);
    }
    void TearDown() override {
        navigator.reset();
        sl.reset();
    }

    void open() {
        navigator = std::make_unique<platform::Navigator>();
        screen = new LoginScreen;
        navigator->setHome(screen);
        navigator->resize(1280, 800);
        navigator->show();
        navigator->activateWindow();
    }
    bool waitForStartup() {
        return test::waitUntil([&] { return screen && !screen->isStartupBusy(); }, 15000);
    }
    template <typename T>
    T *child(const char *name) {
        return screen->findChild<T *>(QString::fromLatin1(name));
    }
    QLineEdit *username() { return child<QLineEdit>("usernameField"); }
    QLineEdit *password() { return child<QLineEdit>("passwordField"); }
    QCheckBox *remember() { return child<QCheckBox>("rememberMeBox"); }
    QPushButton *signIn() { return child<QPushButton>("signInButton"); }
    QString text(const char *name) { return child<QLabel>(name)->text(); }
    bool shown(const char *name) { return child<QWidget>(name)->isVisible(); }
    bool formEnabled() {
        return username()->isEnabled() && password()->isEnabled() && remember()->isEnabled() && signIn()->isEnabled();
    }
    bool formDisabled() {
        return !username()->isEnabled() && !password()->isEnabled() && !remember()->isEnabled() && !signIn()->isEnabled();
    }
    QWidget *topPage() { return navigator->top(); }

    test::TestDatabase db;
    std::shared_ptr<test::MemoryCredentialStore> store = std::make_shared<test::MemoryCredentialStore>();
    std::shared_ptr<AuthRepository> repository;
    std::shared_ptr<FakeUpdateService> updates = std::make_shared<FakeUpdateService>();
    std::shared_ptr<test::FakeSyncService> sync = std::make_shared<test::FakeSyncService>();
    std::unique_ptr<platform::Navigator> navigator;
    QPointer<LoginScreen> screen;
};

// The real synchronisation against an address where nothing listens.
class LoginScreenOfflineTest : public LoginScreenTest {
protected:
    LoginScreenOfflineTest() {
        test::loadEnv(QStringLiteral("APP_NAME=Veltra Exam\nAPI_BASE_URL=http://127.0.0.1:9\nAPI_KEY=k\n"
                                     "API_TIMEOUT_SECONDS=5\n"));
    }
    void SetUp() override {
        LoginScreenTest::SetUp();
        sl.replaceSingleton<DatabaseSyncService>(std::make_shared<DatabaseSyncService>(
            sl.get<QNetworkAccessManager>(), db.database));
    }
};

TEST_F(LoginScreenOfflineTest, FirstStartWithoutNetworkBlocksSignInAndOffersRetry) {
    open();
    ASSERT_TRUE(waitForStartup());
    EXPECT_EQ(text("startupStatusText"), QStringLiteral("Sync required"));
    EXPECT_TRUE(shown("startupErrorText"));
    EXPECT_EQ(text("startupErrorText"), QStringLiteral("Sync failed. Sign in requires at least one successful sync."));
    EXPECT_TRUE(shown("startupErrorIcon"));
    EXPECT_FALSE(shown("startupRecordsText"));
    EXPECT_TRUE(formDisabled());
    EXPECT_TRUE(child<QWidget>("appExitButton")->isEnabled());
    auto *retry = child<QPushButton>("startupActionButton");
    ASSERT_TRUE(retry->isVisible());
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));

    // Enter in a disabled form sends nothing.
    QTest::keyClick(password(), Qt::Key_Return);
    test::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(screen->isSigningIn());

    // Retry runs the synchronisation again; with a server that answers, sign-in opens up.
    sync->result.rowsByTable = {{QStringLiteral("users"), 3}};
    sl.replaceSingleton<DatabaseSyncService>(sync);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return screen->canSignIn(); }));
    EXPECT_EQ(text("startupStatusText"), QStringLiteral("Database synced"));
    EXPECT_FALSE(shown("startupErrorText"));
    EXPECT_FALSE(retry->isVisible());
    EXPECT_TRUE(formEnabled());
}

TEST_F(LoginScreenOfflineTest, LaterStartWithoutNetworkUsesThePreviousSync) {
    db.execute(QStringLiteral("INSERT INTO %1 (table_name, endpoint, synced_at, rows_count) VALUES (?, ?, ?, ?)")
                   .arg(tables::syncMetadata),
               {QStringLiteral("users"), QStringLiteral("api_users"), QStringLiteral("2026-01-01T08:00:00.000"), 4});
    open();
    ASSERT_TRUE(waitForStartup());
    EXPECT_EQ(text("startupStatusText"), QStringLiteral("Using previous database sync"));
    EXPECT_EQ(text("startupErrorText"), QStringLiteral("Sync failed. Existing local data is still available."));
    EXPECT_TRUE(child<QPushButton>("startupActionButton")->isVisible());
    EXPECT_TRUE(formEnabled());
    EXPECT_TRUE(test::waitUntil([&] { return username()->hasFocus(); }));
}

TEST_F(LoginScreenTest, SuccessfulSyncShowsProgressThenTheRecordCount) {
    sync->gate.holding = true;
    sync->result.rowsByTable = {{QStringLiteral("users"), 1200}, {QStringLiteral("exams"), 34}};
    open();
    ASSERT_TRUE(test::waitUntil([&] { return sync->runs == 1; }));
    EXPECT_EQ(text("startupStatusText"), QStringLiteral("Fetching users"));
    auto *bar = child<QProgressBar>("startupProgressBar");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_NEAR(double(bar->value()) / bar->maximum(), 1.0 / 9, 0.01);
    EXPECT_TRUE(shown("startupSpinner"));
    EXPECT_TRUE(formDisabled());

    sync->gate.release();
    ASSERT_TRUE(waitForStartup());
    EXPECT_EQ(text("startupStatusText"), QStringLiteral("Database synced"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(shown("startupSpinner"));
    EXPECT_TRUE(shown("startupDoneIcon"));
    EXPECT_EQ(text("startupRecordsText"), QStringLiteral("1234 records updated"));
    EXPECT_TRUE(formEnabled());
    EXPECT_TRUE(test::waitUntil([&] { return username()->hasFocus(); }));
}

TEST_F(LoginScreenTest, RememberedCredentialsAreFilledButSignInWaitsForTheSync) {
    test::waitFor(repository->saveRememberedCredentials(QStringLiteral("alice"), QStringLiteral("alice123")));
    sync->gate.holding = true;
    open();
    ASSERT_TRUE(test::waitUntil([&] { return username()->text() == QStringLiteral("alice"); }));
    EXPECT_EQ(password()->text(), QStringLiteral("alice123"));
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(remember()->isChecked());
    EXPECT_FALSE(signIn()->isEnabled());
    QTest::keyClick(password(), Qt::Key_Return);
    EXPECT_FALSE(screen->isSigningIn());

    sync->gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return signIn()->isEnabled(); }));
    // Enter in either field submits.
    QTest::keyClick(password(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return topPage() != screen.data(); }, 10000));
    EXPECT_EQ(db.rememberedRows().size(), 1);
}

TEST_F(LoginScreenTest, SignsInWithTheTrimmedNameAndForgetsWhenNotTicked) {
    test::waitFor(repository->saveRememberedCredentials(QStringLiteral("ben"), QStringLiteral("ben123")));
    open();
    ASSERT_TRUE(waitForStartup());
    ASSERT_TRUE(test::waitUntil([&] { return remember()->isChecked(); }));
    username()->clear();
    password()->clear();
    QTest::keyClicks(username(), QStringLiteral("  alice \t"));
    QTest::keyClicks(password(), QStringLiteral("alice123"));
    remember()->setChecked(false);
    QTest::mouseClick(signIn(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return topPage() != screen.data(); }, 10000));
    EXPECT_EQ(topPage()->objectName(), QStringLiteral("classListScreen"));
    EXPECT_TRUE(db.rememberedRows().isEmpty());
    // The sign-in screen is gone for good.
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen.isNull();
    }));
}

TEST_F(LoginScreenTest, FormRefusesBlankFieldsAndAPasswordWithBlanksIsSentAsTyped) {
    open();
    ASSERT_TRUE(waitForStartup());
    QTest::keyClicks(password(), QStringLiteral("   "));
    QTest::mouseClick(signIn(), Qt::LeftButton);
    EXPECT_TRUE(shown("usernameError"));
    EXPECT_EQ(text("usernameError"), QStringLiteral("Username is required"));
    EXPECT_TRUE(shown("passwordError"));
    EXPECT_EQ(text("passwordError"), QStringLiteral("Password is required"));
    test::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(screen->isSigningIn());
    EXPECT_EQ(topPage(), screen.data());

    // " pad " is stored for kim with its blanks; the trimmed form would not match.
    db.addAccount({2007, QStringLiteral("kim"), test::makeBcryptHash(QStringLiteral(" pad "))});
    db.addStudent({607, 2007, {}, QStringLiteral("Kim")});
    QTest::keyClicks(username(), QStringLiteral("kim"));
    password()->clear();
    QTest::keyClicks(password(), QStringLiteral(" pad "));
    QTest::keyClick(username(), Qt::Key_Return);
    EXPECT_FALSE(shown("usernameError"));
    EXPECT_FALSE(shown("passwordError"));
    ASSERT_TRUE(test::waitUntil([&] { return topPage() != screen.data(); }, 10000));
}

TEST_F(LoginScreenTest, FailedSignInShowsANoticeAndKeepsTheFields) {
    open();
    ASSERT_TRUE(waitForStartup());
    QTest::keyClicks(username(), QStringLiteral("alice"));
    QTest::keyClicks(password(), QStringLiteral("wrong"));
    QTest::mouseClick(signIn(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] {
        return platform::Notices::current(screen) == QStringLiteral("Invalid username or password.");
    }, 10000));
    EXPECT_FALSE(screen->isSigningIn());
    EXPECT_EQ(signIn()->text(), QStringLiteral("Sign in"));
    EXPECT_EQ(username()->text(), QStringLiteral("alice"));
    EXPECT_EQ(password()->text(), QStringLiteral("wrong"));
    EXPECT_TRUE(formEnabled());
    EXPECT_EQ(topPage(), screen.data());
}

TEST_F(LoginScreenTest, WhileSigningInTheFormAndExitAreLocked) {
    open();
    ASSERT_TRUE(waitForStartup());
    QTest::keyClicks(username(), QStringLiteral("alice"));
    QTest::keyClicks(password(), QStringLiteral("alice123"));
    QTest::mouseClick(signIn(), Qt::LeftButton);
    // The bcrypt check runs off the interface thread, so the screen is seen in between.
    EXPECT_TRUE(screen->isSigningIn());
    EXPECT_EQ(signIn()->text(), QStringLiteral("Signing in"));
    EXPECT_TRUE(formDisabled());
    EXPECT_FALSE(child<QWidget>("appExitButton")->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return topPage() != screen.data(); }, 10000));
}

TEST_F(LoginScreenTest, TabMovesThroughTheForm) {
    open();
    ASSERT_TRUE(waitForStartup());
    ASSERT_TRUE(test::waitUntil([&] { return username()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(password()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(remember()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(signIn()->hasFocus());
}

TEST_F(LoginScreenTest, FailedUpdateCheckStillSynchronises) {
    updates->result.reset();
    open();
    ASSERT_TRUE(waitForStartup());
    EXPECT_EQ(sync->runs, 1);
    EXPECT_EQ(text("startupStatusText"), QStringLiteral("Database synced"));
    EXPECT_TRUE(formEnabled());
}

TEST_F(LoginScreenTest, AvailableUpdateOpensTheDialogAndNothingElseRuns) {
    updates->result = UpdateCheckResult{QStringLiteral("0.1.0"), QStringLiteral("0.2.0"), true, true, std::nullopt};
    open();
    UpdateInstallDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = navigator->window()->findChild<UpdateInstallDialog *>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(screen->isStartupBusy());
    EXPECT_EQ(sync->runs, 0);
    // Should it close anyway, sign-in stays locked and no synchronisation follows.
    dialog->done(QDialog::Rejected);
    ASSERT_TRUE(test::waitUntil([&] { return screen->updateRequired(); }));
    EXPECT_FALSE(screen->isStartupBusy());
    EXPECT_EQ(text("startupStatusText"), QStringLiteral("Update required"));
    EXPECT_FALSE(child<QPushButton>("startupActionButton")->isVisible());
    EXPECT_TRUE(formDisabled());
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(sync->runs, 0);
}

TEST_F(LoginScreenTest, LeavingTheScreenDuringTheSyncDropsTheResult) {
    sync->gate.holding = true;
    open();
    ASSERT_TRUE(test::waitUntil([&] { return sync->runs == 1; }));
    navigator->replace(new QWidget);
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen.isNull();
    }));
    sync->gate.release();
    test::waitUntil([] { return false; }, 100);  // a late resume must not touch the freed screen
}

}  // namespace
}  // namespace veltra

