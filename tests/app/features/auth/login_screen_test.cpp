#include "auth_fixture.h"
#include "support/fakes.h"

#include "core/database/app_database_schema.h"
#include "core/di/injection_container.h"
#include "core/services/database_sync_service.h"
#include "core/services/server_clock.h"
#include "core/services/update_service.h"
#include "features/auth/view/login_screen.h"
#include "features/auth/view/update_install_dialog.h"
#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/icon_label.h"
#include "features/auth/view/startup_status_panel.h"
#include "platform/navigator.h"
#include "support/fake_http_server.h"
#include "support/screen_test.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace veltra {
namespace {

using test::waitUntil;

class FakeUpdateService : public UpdateService {
public:
    std::optional<UpdateCheckResult> result;  // none: the check fails
    QCoro::Task<UpdateCheckResult> checkForUpdate() const override {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // reaches the caller when it awaits, as a failed request would.
        if (!result) throw std::runtime_error("feed unreachable");
        co_return *result;
    }
};

// The screen as the home of the test window, with the sign-in services of a sandboxed school.
class LoginScreenTest : public test::ScreenTest {
protected:
    void SetUp() override {
        test::addSmallSchool(db);
        // Every real registration, so the screen after sign-in finds its services too; then the
        // sandboxed database and the scripted checks in place of the real ones.
        ScreenTest::SetUp();
        sl.replaceSingleton<LocalDatabase>(db.database);
        sl.replaceSingleton<QNetworkAccessManager>(std::make_shared<QNetworkAccessManager>());
        // The test keeps the same instance that the screen gets, so credentials saved through it
        // before open() are the ones the screen finds.
        repository = std::make_shared<AuthRepository>(db.database, store);
        sl.replaceSingleton<AuthRepository>(repository);
        // With no update on offer, start-up goes on to the synchronisation; a test that wants
        // another answer changes result before open().
        updates->result = UpdateCheckResult::noUpdate(QStringLiteral("0.1.0"));
        sl.replaceSingleton<UpdateService>(updates);
        sl.replaceSingleton<DatabaseSyncService>(sync);
    }

    void open() {
        screen = showHome(new LoginScreen);
        // The spy is attached after showHome() returns, so it counts a signal that comes later
        // than that, once the checks have run.
        finished = std::make_unique<QSignalSpy>(screen.data(), &LoginScreen::startupChecksFinished);
    }
    // Until the start-up checks (or a retry) are over: the spinner is gone.
    bool waitForStartup() {
        // The null check has to come first because spinner() dereferences screen. A spinner still
        // visible after 15 seconds gives false.
        return waitUntil([&] { return screen && !spinner()->isVisible(); }, 15000) && waitUntilIdle();
    }
    // Searching inside the status panel keeps a BusyIndicator elsewhere on the screen from being
    // picked up.
    BusyIndicator *spinner() { return screen->findChild<StartupStatusPanel *>()->findChild<BusyIndicator *>(); }
    QString statusIcon() {
        auto *icon = screen->findChild<StartupStatusPanel *>()->findChild<IconLabel *>();
        // A hidden icon gives an empty name, so a match with "check_circle" also proves that the
        // icon is on show.
        return icon->isVisible() ? icon->iconName() : QString();
    }
    QLineEdit *username() { return find<QLineEdit>(QStringLiteral("Username")); }
    QLineEdit *password() { return find<QLineEdit>(QStringLiteral("Password")); }
    QCheckBox *remember() { return find<QCheckBox>(QStringLiteral("Remember me")); }
    AppButton *signInButton() {
        // Found by its kind because its text changes between "Sign in" and "Signing in". The first
        // filled button counts.
        for (auto *b : screen->findChildren<AppButton *>())
            if (b->kind() == ButtonKind::filled) return b;
        return nullptr;
    }
    bool formEnabled() {
        return username()->isEnabled() && password()->isEnabled() && remember()->isEnabled() &&
               signInButton()->isEnabled();
    }
    // Not the negation of formEnabled(): if one field is locked and the others are open, both
    // return false, so a half-locked form fails either check.
    bool formDisabled() {
        return !username()->isEnabled() && !password()->isEnabled() && !remember()->isEnabled() &&
               !signInButton()->isEnabled();
    }
    bool signingIn() { return signInButton()->text() == QStringLiteral("Signing in"); }
    QWidget *topPage() { return navigator()->top(); }

    // Declared first and so destroyed last, after the repository that works on its database.
    test::TestDatabase db;
    std::shared_ptr<test::MemoryCredentialStore> store = std::make_shared<test::MemoryCredentialStore>();
    std::shared_ptr<AuthRepository> repository;
    std::shared_ptr<FakeUpdateService> updates = std::make_shared<FakeUpdateService>();
    // runs counts started synchronisations and finishedRuns the ended ones; with gate.holding set,
    // a run stays open until gate.release().
    std::shared_ptr<test::FakeSyncService> sync = std::make_shared<test::FakeSyncService>();
    // Becomes null by itself when the screen is deleted, which is how tests see that it is gone.
    QPointer<LoginScreen> screen;
    std::unique_ptr<QSignalSpy> finished;
};

// The real synchronisation against an address where nothing listens.
class LoginScreenOfflineTest : public LoginScreenTest {
protected:
    LoginScreenOfflineTest() {
        // The constructor runs before SetUp(), so this configuration is loaded before the services
        // are built.
        test::loadEnv(QStringLiteral("APP_NAME=Veltra Exam\nAPI_BASE_URL=http://127.0.0.1:9\nAPI_KEY=k\n"
                                     "API_TIMEOUT_SECONDS=5\n"));
    }
    void SetUp() override {
        LoginScreenTest::SetUp();
        // Must follow the base SetUp(), which registers the fake synchronisation that this
        // replaces.
        sl.replaceSingleton<DatabaseSyncService>(std::make_shared<DatabaseSyncService>(
            sl.get<QNetworkAccessManager>(), db.database));
    }
};

TEST_F(LoginScreenOfflineTest, FirstStartWithoutNetworkBlocksSignInAndOffersRetry) {
    open();
    ASSERT_TRUE(waitForStartup());
    // No earlier sync is on record, so the failed one leaves no data to sign in with and the form
    // stays locked.
    EXPECT_TRUE(isShown(QStringLiteral("Sync required")));
    EXPECT_TRUE(isShown(QStringLiteral("Sync failed. Sign in requires at least one successful sync.")));
    EXPECT_EQ(statusIcon(), QStringLiteral("info"));
    EXPECT_FALSE(isShown(QStringLiteral("0 records updated")));
    EXPECT_TRUE(formDisabled());
    EXPECT_TRUE(find(QStringLiteral("Exit app"))->isEnabled());
    auto *retry = find<AppButton>(QStringLiteral("Retry"));
    ASSERT_NE(retry, nullptr);

    // Enter in a disabled form sends nothing.
    QTest::keyClick(password(), Qt::Key_Return);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(signingIn());

    // Retry runs the synchronisation again; with a server that answers, sign-in opens up.
    sync->result.rowsByTable = {{QStringLiteral("users"), 3}};
    // The service is swapped while the screen is open. Retry reaches the new one because the
    // screen looks the service up again for the new run.
    sl.replaceSingleton<DatabaseSyncService>(sync);
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return formEnabled(); }));
    EXPECT_TRUE(isShown(QStringLiteral("Database synced")));
    EXPECT_FALSE(isShown(QStringLiteral("Sync failed. Sign in requires at least one successful sync.")));
    EXPECT_FALSE(isShown(QStringLiteral("Retry")));
    EXPECT_EQ(statusIcon(), QStringLiteral("check_circle"));
}

TEST_F(LoginScreenOfflineTest, LaterStartWithoutNetworkUsesThePreviousSync) {
    // This record of an earlier sync is the difference from the first start: the same failed
    // connection now leaves the form usable, with Retry still on offer.
    db.execute(QStringLiteral("INSERT INTO %1 (table_name, endpoint, synced_at, rows_count) VALUES (?, ?, ?, ?)")
                   .arg(tables::syncMetadata),
               {QStringLiteral("users"), QStringLiteral("api_users"), QStringLiteral("2026-01-01T08:00:00.000"), 4});
    open();
    ASSERT_TRUE(waitForStartup());
    EXPECT_TRUE(isShown(QStringLiteral("Using previous database sync")));
    EXPECT_TRUE(isShown(QStringLiteral("Sync failed. Existing local data is still available.")));
    EXPECT_TRUE(isShown(QStringLiteral("Retry")));
    EXPECT_TRUE(formEnabled());
    EXPECT_TRUE(waitUntil([&] { return username()->hasFocus(); }));
}

TEST_F(LoginScreenTest, SuccessfulSyncShowsProgressThenTheRecordCount) {
    // The gate has to be closed before open(); otherwise the run could end before its progress is
    // looked at.
    sync->gate.holding = true;
    sync->result.rowsByTable = {{QStringLiteral("users"), 1200}, {QStringLiteral("exams"), 34}};
    open();
    ASSERT_TRUE(waitUntil([&] { return sync->runs == 1; }));
    EXPECT_TRUE(isShown(QStringLiteral("Fetching users")));
    auto *bar = find<QProgressBar>(QStringLiteral("Synchronisation progress"));
    ASSERT_NE(bar, nullptr);
    // The cast avoids integer division, which would give 0. One ninth is about 0.111, and the
    // tolerance allows for whole steps: 11 of 100 gives 0.11 and passes.
    EXPECT_NEAR(double(bar->value()) / bar->maximum(), 1.0 / 9, 0.01);
    EXPECT_TRUE(spinner()->isVisible());
    EXPECT_TRUE(formDisabled());

    sync->gate.release();
    ASSERT_TRUE(waitForStartup());
    EXPECT_EQ(finished->count(), 1);
    EXPECT_TRUE(isShown(QStringLiteral("Database synced")));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(statusIcon(), QStringLiteral("check_circle"));
    // The count is the sum over the tables, 1200 + 34.
    EXPECT_TRUE(isShown(QStringLiteral("1234 records updated")));
    EXPECT_TRUE(formEnabled());
    EXPECT_TRUE(waitUntil([&] { return username()->hasFocus(); }));
}

TEST_F(LoginScreenTest, AClockFarFromTheServersGetsOneLineUnderTheStatusAndNeverBlocksSignIn) {
    // The server's clock 1 h 3 min ahead of this computer's.
    test::FakeHttpServer server;
    const QDateTime serverNow = QDateTime::currentDateTimeUtc().addSecs(3780);
    server.fallback.headers = {
        {"Date", QLocale::c().toString(serverNow, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1()}};
    test::loadEnv(QStringLiteral("APP_NAME=Veltra Exam\nAPI_BASE_URL=%1\nAPI_KEY=k\n").arg(server.baseUrl()));
    sl.replaceSingleton<DatabaseSyncService>(std::make_shared<DatabaseSyncService>(
        sl.get<QNetworkAccessManager>(), db.database, sl.get<ServerClock>()));
    const QString line =
        QStringLiteral("This computer's clock is 1 h 3 min behind the school server. Tell IT before an exam starts.");
    open();
    EXPECT_FALSE(isShown(line));
    ASSERT_TRUE(waitForStartup());
    EXPECT_TRUE(isShown(QStringLiteral("Database synced")));
    EXPECT_TRUE(isShown(line));
    EXPECT_TRUE(formEnabled());
    // Under the status panel.
    auto *panel = screen->findChild<StartupStatusPanel *>();
    auto *label = find<QLabel>(line);
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->mapTo(screen, QPoint(0, 0)).y(), panel->mapTo(screen, QPoint(0, panel->height())).y());

    // A later synchronisation (from a list screen) that finds the clocks in step takes it away.
    sl.get<ServerClock>()->record(std::chrono::seconds(4));
    EXPECT_FALSE(isShown(line));
}

TEST_F(LoginScreenTest, StatusPanelIsDrawnInTheThemeColours) {
    open();
    ASSERT_TRUE(waitForStartup());
    auto *panel = screen->findChild<StartupStatusPanel *>();
    const QImage image = panel->grab().toImage();
    const ColorScheme &c = AppTheme::light().colors();
    // Inside the rounded border, away from the text: the panel's own fill, not black.
    EXPECT_EQ(image.pixelColor(QPoint(image.width() - 8, image.height() / 2)).rgb(), c.surfaceContainerLow.rgb());
    // The status text is drawn dark on that fill.
    auto *status = find<QLabel>(QStringLiteral("Database synced"));
    ASSERT_NE(status, nullptr);
    const QImage text = status->grab().toImage();
    // Starts at white and drops to the darkest pixel found. Glyph edges blend into the fill, so
    // the minimum shows the text colour better than an average would.
    int darkest = 255;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) darkest = qMin(darkest, qGray(text.pixel(x, y)));
    EXPECT_LT(darkest, 100);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), c.onSurface);
}

TEST_F(LoginScreenTest, SidePanelNamesThePlatformTheClientRunsOn) {
    open();
#if defined(Q_OS_LINUX)
    EXPECT_TRUE(isShown(QStringLiteral("Linux desktop")));
    EXPECT_FALSE(isShown(QStringLiteral("Windows desktop")));
#endif
    EXPECT_TRUE(isShown(LoginScreen::platformLine()));
    EXPECT_TRUE(isShown(QStringLiteral("Examination Portal")));
}

TEST_F(LoginScreenTest, RememberedCredentialsAreFilledButSignInWaitsForTheSync) {
    test::waitFor(repository->saveRememberedCredentials(QStringLiteral("alice"), QStringLiteral("alice123")));
    // Holding the sync separates two events: the stored credentials arrive while the form is still
    // locked.
    sync->gate.holding = true;
    open();
    ASSERT_TRUE(waitUntil([&] { return username()->text() == QStringLiteral("alice"); }));
    EXPECT_EQ(password()->text(), QStringLiteral("alice123"));
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(remember()->isChecked());
    EXPECT_FALSE(signInButton()->isEnabled());
    QTest::keyClick(password(), Qt::Key_Return);
    EXPECT_FALSE(signingIn());

    sync->gate.release();
    ASSERT_TRUE(waitUntil([&] { return signInButton()->isEnabled(); }));
    // Enter in either field submits.
    QTest::keyClick(password(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return topPage() != screen.data(); }, 10000));
    // Signing in with the box ticked leaves one row; it does not add a second one beside the saved
    // one.
    EXPECT_EQ(db.rememberedRows().size(), 1);
}

TEST_F(LoginScreenTest, SignsInWithTheTrimmedNameAndForgetsWhenNotTicked) {
    test::waitFor(repository->saveRememberedCredentials(QStringLiteral("ben"), QStringLiteral("ben123")));
    open();
    ASSERT_TRUE(waitForStartup());
    // The stored credentials must have arrived before the fields are cleared, or a late fill would
    // overwrite the typed text.
    ASSERT_TRUE(waitUntil([&] { return remember()->isChecked(); }));
    username()->clear();
    password()->clear();
    QTest::keyClicks(username(), QStringLiteral("  alice \t"));
    QTest::keyClicks(password(), QStringLiteral("alice123"));
    remember()->setChecked(false);
    click(signInButton());
    ASSERT_TRUE(waitUntil([&] { return topPage() != screen.data(); }, 10000));
    EXPECT_EQ(topPage()->objectName(), QStringLiteral("classListScreen"));
    // Signing in with the box clear also removes the row saved for ben, although alice is the one
    // who signed in.
    EXPECT_TRUE(db.rememberedRows().isEmpty());
    // The sign-in screen is gone for good.
    EXPECT_TRUE(waitUntil([&] {
        // The screen is deleted through the event loop, so pending deletions are flushed on each
        // poll until the pointer turns null.
        flushDeletions();
        return screen.isNull();
    }));
}

TEST_F(LoginScreenTest, FormRefusesBlankFieldsAndAPasswordWithBlanksIsSentAsTyped) {
    open();
    ASSERT_TRUE(waitForStartup());
    // Three blanks count as a missing password, so the check ignores blanks even though the value
    // sent later keeps them.
    QTest::keyClicks(password(), QStringLiteral("   "));
    click(signInButton());
    EXPECT_TRUE(isShown(QStringLiteral("Username is required")));
    EXPECT_TRUE(isShown(QStringLiteral("Password is required")));
    EXPECT_EQ(username()->accessibleDescription(), QStringLiteral("Username is required"));
    // Work started by the click gets time to show before the test concludes that nothing was sent.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(signingIn());
    EXPECT_EQ(topPage(), screen.data());

    // " pad " is stored for kim with its blanks; the trimmed form would not match.
    db.addAccount({2007, QStringLiteral("kim"), test::makeBcryptHash(QStringLiteral(" pad "))});
    db.addStudent({607, 2007, {}, QStringLiteral("Kim")});
    QTest::keyClicks(username(), QStringLiteral("kim"));
    password()->clear();
    QTest::keyClicks(password(), QStringLiteral(" pad "));
    // Pressed in the name field this time, which must submit just as the password field does.
    QTest::keyClick(username(), Qt::Key_Return);
    EXPECT_FALSE(isShown(QStringLiteral("Username is required")));
    EXPECT_FALSE(isShown(QStringLiteral("Password is required")));
    ASSERT_TRUE(waitUntil([&] { return topPage() != screen.data(); }, 10000));
}

TEST_F(LoginScreenTest, FailedSignInShowsANoticeAndKeepsTheFields) {
    open();
    ASSERT_TRUE(waitForStartup());
    QTest::keyClicks(username(), QStringLiteral("alice"));
    QTest::keyClicks(password(), QStringLiteral("wrong"));
    click(signInButton());
    // The notice appears after the password check has run in the background, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return notice() == QStringLiteral("Invalid username or password."); }, 10000));
    EXPECT_FALSE(signingIn());
    EXPECT_EQ(signInButton()->text(), QStringLiteral("Sign in"));
    EXPECT_EQ(username()->text(), QStringLiteral("alice"));
    // The rejected password stays in its field, so a typing slip can be corrected without starting
    // over.
    EXPECT_EQ(password()->text(), QStringLiteral("wrong"));
    EXPECT_TRUE(formEnabled());
    EXPECT_EQ(topPage(), screen.data());
}

TEST_F(LoginScreenTest, WhileSigningInTheFormAndExitAreLocked) {
    open();
    ASSERT_TRUE(waitForStartup());
    QTest::keyClicks(username(), QStringLiteral("alice"));
    QTest::keyClicks(password(), QStringLiteral("alice123"));
    click(signInButton());
    // The bcrypt check runs off the interface thread, so the screen is seen in between.
    EXPECT_TRUE(signingIn());
    EXPECT_TRUE(signInButton()->isBusy());
    EXPECT_TRUE(formDisabled());
    EXPECT_FALSE(find(QStringLiteral("Exit app"))->isEnabled());
    // Waiting for the next page lets the sign-in finish before the fixture is torn down.
    ASSERT_TRUE(waitUntil([&] { return topPage() != screen.data(); }, 10000));
}

TEST_F(LoginScreenTest, TabMovesThroughTheForm) {
    open();
    ASSERT_TRUE(waitForStartup());
    ASSERT_TRUE(waitUntil([&] { return username()->hasFocus(); }));
    // Each key goes to whichever widget has the focus, so every step builds on the one before and
    // a wrong stop breaks the rest of the chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(password()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(remember()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(signInButton()->hasFocus());
}

TEST_F(LoginScreenTest, FailedUpdateCheckStillSynchronises) {
    // With no result set, checkForUpdate() throws; start-up must carry on to the sync as if no
    // update existed.
    updates->result.reset();
    open();
    ASSERT_TRUE(waitForStartup());
    EXPECT_EQ(sync->runs, 1);
    EXPECT_TRUE(isShown(QStringLiteral("Database synced")));
    EXPECT_TRUE(formEnabled());
}

TEST_F(LoginScreenTest, AvailableUpdateOpensTheDialogAndNothingElseRuns) {
    updates->result = UpdateCheckResult{QStringLiteral("0.1.0"), QStringLiteral("0.2.0"), true, true, std::nullopt};
    open();
    ModalDialog *dialog = waitForDialog();
    // The cast gives null for a missing dialog as well as for one of another type, so one check
    // covers both.
    ASSERT_NE(qobject_cast<UpdateInstallDialog *>(dialog), nullptr);
    EXPECT_TRUE(dialog->isModal());
    // Start-up has not ended while the dialog is open, so the spinner keeps turning and the sync
    // has not begun.
    EXPECT_TRUE(spinner()->isVisible());
    EXPECT_EQ(sync->runs, 0);
    // Should it close anyway, sign-in stays locked and no synchronisation follows.
    dialog->done(QDialog::Rejected);
    ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("Update required")); }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(spinner()->isVisible());
    // Retry belongs to a failed sync; a refused update offers no way round the installation.
    EXPECT_FALSE(isShown(QStringLiteral("Retry")));
    EXPECT_TRUE(formDisabled());
    EXPECT_EQ(sync->runs, 0);
    // The end of the checks is announced once, even when they stop at the update.
    EXPECT_EQ(finished->count(), 1);
}

TEST_F(LoginScreenTest, LeavingTheScreenDuringTheSyncDropsTheResult) {
    sync->gate.holding = true;
    open();
    ASSERT_TRUE(waitUntil([&] { return sync->runs == 1; }));
    // Replacing the page removes the login screen while its sync is still held at the gate.
    navigator()->replace(new QWidget);
    ASSERT_TRUE(waitUntil([&] {
        flushDeletions();
        return screen.isNull();
    }));
    // Released after the screen is known to be deleted, so the waiting code resumes without it.
    sync->gate.release();
    // A late resume must not touch the freed screen.
    ASSERT_TRUE(waitUntil([&] { return sync->finishedRuns == 1; }));
    EXPECT_TRUE(waitUntilIdle());
}

}  // namespace
}  // namespace veltra

