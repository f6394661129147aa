/*
 * Runs the client's start-up inside the test process and checks the order of its steps. The main
 * test writes an environment file, registers a fake window manager and a bare root widget, then
 * drives the coroutine from main to its end and reads back what the fake recorded. The other tests
 * take single pieces: the full-screen setting, a window destroyed during start-up, the installer
 * arguments, and the exit button with its dialog. The plugin registry, the service container and
 * the captured messages outlive a single test body, so they are cleared or reset where a test
 * depends on them.
 */
#include "app.h"
#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "core/services/desktop_window_service.h"
#include "core/services/velopack_startup_service.h"
#include "core/widgets/app_exit_button.h"
#include "features/auth/view/login_screen.h"
#include "main.h"
#include "platform/plugin_registry.h"
#include "core/widgets/modal_dialog.h"
#include "support/fake_window_manager.h"
#include "support/screen_test.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace veltra;
using veltra::test::SandboxEnvironment;

namespace {

// The client reads its environment file beside the executable; the test program plays that part.
void writeEnvBesideExecutable(const QString &text) {
    // The folder is created first, and Truncate drops whatever an earlier test wrote. A failed
    // ASSERT leaves only this helper; the calling test carries on.
    const QString path = environmentFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

class RecordingWindowManager : public test::FakeWindowManager {
public:
    bool databaseExistedAtShow = false;
    QString databasePath;
    // The file is looked up before the base class records the call, so the flag tells what was on
    // disk at the moment of showing. databasePath has to be set before start-up begins.
    void show() override {
        databaseExistedAtShow = QFileInfo::exists(databasePath);
        FakeWindowManager::show();
    }
};

// A Qt message handler is a plain function pointer, so the lambda installed below cannot capture a
// list; it reaches this static one instead.
QStringList &capturedMessages() {
    static QStringList messages;
    return messages;
}

TEST(StartupTest, RunsInOrderAndMountsTheSignInScreenLast) {
    SandboxEnvironment sandbox;
    // The third line has no equals sign, which makes it the unreadable one. TRUE in capitals must
    // still give full screen.
    writeEnvBesideExecutable(QStringLiteral("APP_NAME=Exam Room\nSTART_FULLSCREEN=TRUE\nAPI_KEY top-secret-key\n"));
    auto wm = std::make_shared<RecordingWindowManager>();
    wm->databasePath = QDir(sandbox.dataHome()).filePath(QStringLiteral("VORN/ExamRuntime/runtime_state.bin"));
    QWidget root;
    auto &plugins = platform::PluginRegistry::instance();
    plugins.registerWindowManager(wm);
    plugins.registerRootView(&root);

    capturedMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        capturedMessages() << m;
    });
    veltra::test::waitFor(veltra::main({}));
    // The old handler goes back before the first ASSERT that could leave the test early.
    qInstallMessageHandler(previous);

    // The line the file syntax cannot read is named by its number, without its text.
    const QStringList lineWarnings = capturedMessages().filter(QStringLiteral(".env.prod line 3: "));
    ASSERT_EQ(lineWarnings.size(), 1) << capturedMessages().join(u'\n').toStdString();
    EXPECT_FALSE(lineWarnings.front().contains(QStringLiteral("top-secret-key")));
    EXPECT_TRUE(wm->databaseExistedAtShow) << "the window is shown only once the database is open";
    EXPECT_EQ(wm->options.title, QStringLiteral("Exam Room"));
    EXPECT_EQ(wm->options.size, QSize(1280, 800));
    EXPECT_EQ(wm->options.minimumSize, QSize(1024, 720));
    EXPECT_TRUE(wm->options.center);
    EXPECT_TRUE(wm->options.fullScreen);
    // No "restore" here, because the window was not minimized; full screen comes after show and
    // before focus.
    EXPECT_EQ(wm->calls, (std::vector<std::string>{"ready", "show", "fullscreen", "focus"}));
    auto *app = root.findChild<VeltraExamApp *>();
    ASSERT_NE(app, nullptr);
    EXPECT_NE(root.findChild<LoginScreen *>(), nullptr);

    // A second init leaves every registration as it was.
    const auto db = sl.get<LocalDatabase>();
    veltra::test::waitFor(init());
    EXPECT_EQ(sl.get<LocalDatabase>(), db);
    // root is a local, so the registry has to let go of its pointer before the test returns.
    plugins.reset();
}

TEST(StartupTest, WindowOpensWindowedUnlessFullScreenIsExactlyTrue) {
    for (const char *value : {"", "yes", "1", "false"}) {
        test::loadEnv(QStringLiteral("START_FULLSCREEN=") + QString::fromUtf8(value));
        test::FakeWindowManager wm;
        // A minimized window adds "restore" ahead of "show" in the calls expected below.
        wm.minimized = true;
        veltra::test::waitFor(DesktopWindowService::configure(wm));
        EXPECT_FALSE(wm.options.fullScreen) << value;
        EXPECT_EQ(wm.calls, (std::vector<std::string>{"ready", "restore", "show", "focus"})) << value;
    }
}

TEST(StartupTest, AWindowGoneBeforeItIsShownFailsStartUpInsteadOfWaiting) {
    // The window goes either before configure is called or between that call and the wait for its
    // result. The manager outlives the window in both rounds.
    for (const bool goneBeforeAsking : {true, false}) {
        SCOPED_TRACE(goneBeforeAsking);
        auto *window = new QWidget;
        platform::QtWindowManager wm(window);
        if (goneBeforeAsking) delete window;
        auto configuring = DesktopWindowService::configure(wm);
        if (!goneBeforeAsking) delete window;
        try {
            test::waitFor(std::move(configuring), 10000);
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // below and fails the test too.
            ADD_FAILURE() << "start-up went on without a window";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "the main window was closed before it could be shown");
        }
    }
}

TEST(StartupTest, InstallerHooksAreRecognised) {
    // Surrounding spaces and letter case are ignored, and the argument may stand anywhere in the
    // list. The first-run argument shares the prefix but does not count.
    EXPECT_TRUE(VelopackStartupService::containsStartupCommand({QStringLiteral("  --VELOAPP-Updated ")}));
    EXPECT_TRUE(VelopackStartupService::containsStartupCommand({QStringLiteral("x"), QStringLiteral("--veloapp-obsolete")}));
    EXPECT_FALSE(VelopackStartupService::containsStartupCommand({QStringLiteral("--veloapp-firstrun")}));
    EXPECT_FALSE(VelopackStartupService::containsStartupCommand({}));
}

class ExitButtonTest : public test::ScreenTest {};

TEST_F(ExitButtonTest, OnlyExitClosesTheWindow) {
    test::loadEnv(QStringLiteral("APP_VERSION=1.2.3"));
    auto *page = showHome(new QWidget);
    auto *button = new AppExitButton(page);
    button->show();
    EXPECT_EQ(accessibleName(button), QStringLiteral("Exit app"));

    // Cancel, Escape and a click outside the dialog all leave the application running.
    for (const char *answer : {"Cancel", "escape", "outside", "Exit"}) {
        SCOPED_TRACE(answer);
        click(button);
        ModalDialog *dialog = waitForDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(accessibleName(dialog), QStringLiteral("Exit App?"));
        EXPECT_TRUE(isShown(QStringLiteral("The application will close."), dialog));
        const QString how = QString::fromUtf8(answer);
        if (how == QStringLiteral("escape")) {
            pressKey(dialog, Qt::Key_Escape);
        } else if (how == QStringLiteral("outside")) {
            QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(5, 5));
            ASSERT_TRUE(waitUntilIdle());
            EXPECT_TRUE(dialog->isVisible());
            // The outside click left the dialog open, so Escape ends this round.
            pressKey(dialog, Qt::Key_Escape);
        } else {
            click(find(how, dialog));
        }
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(windowManager().closed, how == QStringLiteral("Exit"));
    }

    // A disabled button does nothing.
    windowManager().closed = false;
    button->setEnabled(false);
    click(button);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
