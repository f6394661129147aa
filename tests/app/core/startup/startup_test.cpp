#include "app.h"
#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "core/services/desktop_window_service.h"
#include "core/services/velopack_startup_service.h"
#include "core/widgets/app_exit_button.h"
#include "features/auth/view/login_screen.h"
#include "main.h"
#include "platform/plugin_registry.h"
#include "support/fake_window_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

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
    const QString path = environmentFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

QDialog *visibleDialog(QWidget &window) {
    for (auto *d : window.findChildren<QDialog *>())
        if (d->isVisible()) return d;
    return nullptr;
}

class RecordingWindowManager : public test::FakeWindowManager {
public:
    bool databaseExistedAtShow = false;
    QString databasePath;
    void show() override {
        databaseExistedAtShow = QFileInfo::exists(databasePath);
        FakeWindowManager::show();
    }
};

TEST(StartupTest, RunsInOrderAndMountsTheSignInScreenLast) {
    SandboxEnvironment sandbox;
    writeEnvBesideExecutable(QStringLiteral("APP_NAME=Exam Room\nSTART_FULLSCREEN=TRUE\n"));
    auto wm = std::make_shared<RecordingWindowManager>();
    wm->databasePath = QDir(sandbox.dataHome()).filePath(QStringLiteral("VORN/ExamRuntime/runtime_state.bin"));
    QWidget root;
    auto &plugins = platform::PluginRegistry::instance();
    plugins.registerWindowManager(wm);
    plugins.registerRootView(&root);

    veltra::test::waitFor(veltra::main({}));

    EXPECT_TRUE(wm->databaseExistedAtShow) << "the window is shown only once the database is open";
    EXPECT_EQ(wm->options.title, QStringLiteral("Exam Room"));
    EXPECT_EQ(wm->options.size, QSize(1280, 800));
    EXPECT_EQ(wm->options.minimumSize, QSize(1024, 720));
    EXPECT_TRUE(wm->options.center);
    EXPECT_TRUE(wm->options.fullScreen);
    EXPECT_EQ(wm->calls, (std::vector<std::string>{"ready", "show", "fullscreen", "focus"}));
    auto *app = root.findChild<VeltraExamApp *>();
    ASSERT_NE(app, nullptr);
    EXPECT_NE(root.findChild<LoginScreen *>(), nullptr);

    // A second init leaves every registration as it was.
    const auto db = sl.get<LocalDatabase>();
    veltra::test::waitFor(init());
    EXPECT_EQ(sl.get<LocalDatabase>(), db);
    plugins.reset();
}

TEST(StartupTest, WindowOpensWindowedUnlessFullScreenIsExactlyTrue) {
    for (const char *value : {"", "yes", "1", "false"}) {
        test::loadEnv(QStringLiteral("START_FULLSCREEN=") + QString::fromUtf8(value));
        test::FakeWindowManager wm;
        wm.minimized = true;
        veltra::test::waitFor(DesktopWindowService::configure(wm));
        EXPECT_FALSE(wm.options.fullScreen) << value;
        EXPECT_EQ(wm.calls, (std::vector<std::string>{"ready", "restore", "show", "focus"})) << value;
    }
}

TEST(StartupTest, InstallerHooksAreRecognised) {
    EXPECT_TRUE(VelopackStartupService::containsStartupCommand({QStringLiteral("  --VELOAPP-Updated ")}));
    EXPECT_TRUE(VelopackStartupService::containsStartupCommand({QStringLiteral("x"), QStringLiteral("--veloapp-obsolete")}));
    EXPECT_FALSE(VelopackStartupService::containsStartupCommand({QStringLiteral("--veloapp-firstrun")}));
    EXPECT_FALSE(VelopackStartupService::containsStartupCommand({}));
}

TEST(ExitButtonTest, OnlyExitClosesTheWindow) {
    test::loadEnv(QStringLiteral("APP_VERSION=1.2.3"));
    auto wm = std::make_shared<test::FakeWindowManager>();
    platform::PluginRegistry::instance().registerWindowManager(wm);
    QWidget window;
    auto *button = new AppExitButton(&window);
    window.show();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Exit app"));

    auto pressAndAnswer = [&](const char *answer) {
        QTest::mouseClick(button, Qt::LeftButton);
        QDialog *dialog = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (dialog = visibleDialog(window)) != nullptr; }));
        if (!dialog) return;
        QStringList texts;
        for (auto *l : dialog->findChildren<QLabel *>()) texts << l->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Exit App?")));
        EXPECT_TRUE(texts.contains(QStringLiteral("The application will close.")));
        if (QString::fromUtf8(answer) == QStringLiteral("escape")) {
            dialog->reject();
        } else {
            auto *b = dialog->findChild<QPushButton *>(QString::fromUtf8(answer));
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
        }
        EXPECT_TRUE(test::waitUntil([&] { return window.findChild<QDialog *>() == nullptr; }));
    };

    pressAndAnswer("cancelButton");
    EXPECT_FALSE(wm->closed);
    pressAndAnswer("escape");
    EXPECT_FALSE(wm->closed);
    pressAndAnswer("exitButton");
    EXPECT_TRUE(wm->closed);

    // A disabled button does nothing.
    wm->closed = false;
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleDialog(window), nullptr);
    platform::PluginRegistry::instance().reset();
}

}  // namespace
