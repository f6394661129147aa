// The whole update road: the current build packaged as a release by scripts/release and signed
// with the school's minisign key, served by the school server, an older installation of it in a
// temporary prefix, the check, the dialog's install with progress, and the newer version
// starting in place of the old one.
#include "core/di/injection_container.h"
#include "core/services/update_service.h"
#include "core/services/velopack_startup_service.h"
#include "core/services/velopack_update_service.h"
#include "core/widgets/app_button.h"
#include "core/widgets/surface.h"
#include "features/auth/view/update_install_dialog.h"
#include "platform/updates/feed_update_framework.h"
#include "support/test_support.h"
#include "support/update_feed.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace veltra {
namespace {

// Both directories come from the environment of the test run. An unset variable gives an empty
// string, which QDir takes as the current directory.
QString buildDir() { return qEnvironmentVariable("VELTRA_BUILD_DIR"); }
QString sourceDir() { return qEnvironmentVariable("VELTRA_SOURCE_DIR"); }

// A file that cannot be opened reads as empty, so the checks on its content fail with an ordinary
// message.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. They leave only this function, so a caller that
// must not go on has to look at HasFatalFailure() afterwards. The merged channels put the script's
// error output into the failure message, and the limit is five minutes.
void runRelease(const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QDir(sourceDir()).filePath(QStringLiteral("scripts/release")), args);
    ASSERT_TRUE(p.waitForFinished(300000)) << "release script timed out";
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

// Signal 0 delivers nothing; kill only checks that the process exists and may be signalled.
bool processAlive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

// The school server on a free port, serving a feed directory.
class FeedServer {
public:
    // Port 0 lets the system choose a free port, which the server prints on its first line: "PORT
    // 40123" gives 40123 from the sixth character on. If the start fails or no such line comes,
    // the port stays 0, which the test checks for.
    explicit FeedServer(const QString &updatesDir) {
        process_.start(QDir(buildDir()).filePath(QStringLiteral("tools/school_server/school_server")),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"),
                        QStringLiteral("--updates-dir"), updatesDir});
        if (!process_.waitForStarted(10000)) return;
        // Output can arrive in pieces, so this goes on until a whole line is there or ten seconds
        // pass without new data.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
    }
    ~FeedServer() {
        // A polite end first, a forced one after five seconds, then a wait so that the QProcess is
        // not destroyed while its child still runs.
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

TEST(UpdateInstallE2eTest, AnOlderInstallationFindsInstallsAndStartsTheNewerRelease) {
    test::SandboxEnvironment sandbox;
    QTemporaryDir dir;
    const QString feedDir = dir.filePath(QStringLiteral("feed"));
    const QString prefix = dir.filePath(QStringLiteral("veltra"));
    QDir().mkpath(feedDir);
    FeedServer server(feedDir);
    ASSERT_GT(server.port(), 0) << "school server did not start";
    const QString feedUrl = QStringLiteral("http://127.0.0.1:%1/updates").arg(server.port());

    // The school's key pair, made once; the public line goes into its settings.
    const test::MinisignTool school(dir.path(), QStringLiteral("school"));
    const test::MinisignTool other(dir.path(), QStringLiteral("other"));
    ASSERT_TRUE(school.ok() && other.ok());

    // The school's settings, delivered with both versions.
    QByteArray env = readFile(QDir(sourceDir()).filePath(QStringLiteral("assets/.env.prod")));
    QByteArrayList lines;
    for (const QByteArray &line : env.split('\n'))
        if (!line.startsWith("UPDATE_FEED_URL=") && !line.startsWith("API_BASE_URL=") && !line.startsWith("API_KEY="))
            lines << line;
    lines << "UPDATE_FEED_URL=" + feedUrl.toUtf8() << "API_BASE_URL=" + feedUrl.left(feedUrl.lastIndexOf(u'/')).toUtf8()
          << "UPDATE_FEED_PUBLIC_KEY=" + school.publicKey().toUtf8();
    const QString envFile = dir.filePath(QStringLiteral("school.env"));
    const QString notesFile = dir.filePath(QStringLiteral("notes.md"));
    {
        QFile f(envFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join('\n') + '\n');
        QFile n(notesFile);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write("  Faster synchronisation.\n\n");
    }
    const QString build = buildDir();
    runRelease({QStringLiteral("package"), QStringLiteral("--build-dir"), build, QStringLiteral("--feed-dir"), feedDir,
                QStringLiteral("--version"), QStringLiteral("99.0.0"), QStringLiteral("--env"), envFile,
                QStringLiteral("--notes"), notesFile, QStringLiteral("--signing-key"), school.secretKeyFile()});
    EXPECT_TRUE(QFileInfo::exists(QDir(feedDir).filePath(QStringLiteral("releases.linux.json.minisig"))));
    runRelease({QStringLiteral("install"), QStringLiteral("--build-dir"), build, QStringLiteral("--prefix"), prefix,
                QStringLiteral("--version"), QStringLiteral("0.1.0"), QStringLiteral("--env"), envFile});
    if (HasFatalFailure()) return;

    // This process plays the installed 0.1.0: the framework sees the prefix as its installation.
    qint64 newPid = 0;
    platform::FeedUpdateOptions options;
    options.installRoot = prefix;
    options.executable = QDir(prefix).filePath(QStringLiteral("bin/veltra-exam"));
    options.restartArguments = QStringList{};
    options.endProcess = [&](qint64 pid) { newPid = pid; };
    const auto framework = std::make_shared<platform::FeedUpdateFramework>(options);
    test::loadEnv(QString::fromUtf8(lines.join('\n')));
    test::waitFor(VelopackStartupService::configure({}, framework));
    sl.reset();
    test::waitFor(init());
    sl.replaceSingleton<UpdateService>(std::make_shared<UpdateService>(framework));
    sl.replaceSingleton<VelopackUpdateService>(std::make_shared<VelopackUpdateService>(framework));

    // A client that trusts another key is offered nothing from this feed.
    test::loadEnv(QString::fromUtf8(lines.join('\n')).replace(school.publicKey(), other.publicKey()));
    EXPECT_FALSE(test::waitFor(sl.get<UpdateService>()->checkForUpdate()).updateAvailable);
    const platform::FeedInspection foreign = test::waitFor(sl.get<UpdateService>()->readiness()).feed;
    EXPECT_TRUE(foreign.signatureProblem && foreign.signatureProblem->contains(QStringLiteral("another key")));
    test::loadEnv(QString::fromUtf8(lines.join('\n')));

    const UpdateCheckResult check = test::waitFor(sl.get<UpdateService>()->checkForUpdate());
    EXPECT_EQ(check.currentVersion, QStringLiteral("0.1.0"));
    EXPECT_EQ(check.latestVersion, QStringLiteral("99.0.0"));
    EXPECT_TRUE(check.updateAvailable);
    EXPECT_TRUE(check.isRequired);
    EXPECT_EQ(check.releaseNotes, QStringLiteral("Faster synchronisation."));

    UpdateInstallDialog dialog(check, UpdateInstallDialog::velopackInstallAction());
    auto *bar = dialog.findChild<QProgressBar *>();
    AppButton *installButton = nullptr;
    for (auto *b : dialog.findChildren<AppButton *>())
        if (b->text() == QStringLiteral("Install Update")) installButton = b;
    ASSERT_NE(installButton, nullptr);
    auto *errorText = dialog.findChild<Surface *>()->findChild<QLabel *>();
    auto shownTexts = [&] {
        QStringList texts;
        for (auto *label : dialog.findChildren<QLabel *>())
            if (label->isVisible()) texts << label->text();
        return texts;
    };
    std::vector<int> shown;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { shown.push_back(v); });
    dialog.open();
    QTest::mouseClick(installButton, Qt::LeftButton);
    // A failed install enables the button again.
    ASSERT_TRUE(test::waitUntil([&] { return newPid != 0 || installButton->isEnabled(); }, 300000));
    ASSERT_NE(newPid, 0) << "install failed: " << errorText->text().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return shownTexts().contains(QStringLiteral("Applying update and restarting")); }));
    EXPECT_EQ(bar->value(), 100);
    EXPECT_GE(shown.size(), 3u) << "progress along the download";

    // The prefix now holds 99.0.0, and that is what runs.
    EXPECT_TRUE(readFile(QDir(prefix).filePath(QStringLiteral("veltra-install.json"))).contains("\"99.0.0\""));
    EXPECT_TRUE(readFile(QDir(prefix).filePath(QStringLiteral("bin/assets/.env.prod"))).contains("APP_VERSION=99.0.0"));
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(newPid)).symLinkTarget(),
              QDir(prefix).filePath(QStringLiteral("bin/veltra-exam")));
    // Its update hook initialised the framework, which cleared the replaced files away ...
    const QString packages = QDir(prefix).filePath(QStringLiteral("packages"));
    EXPECT_TRUE(QDir(packages).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // ... and the normal start opened the local database.
    const QString database =
        QDir(sandbox.dataHome()).filePath(QStringLiteral("VORN/ExamRuntime/runtime_state.bin"));
    EXPECT_TRUE(test::waitUntil([&] { return QFileInfo::exists(database); }, 60000)) << database.toStdString();
    EXPECT_TRUE(processAlive(newPid));

    ::kill(pid_t(newPid), SIGTERM);
    if (!test::waitUntil([&] { return !processAlive(newPid); }, 10000)) ::kill(pid_t(newPid), SIGKILL);
    sl.reset();
}

}  // namespace
}  // namespace veltra
