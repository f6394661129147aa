#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the built client with a throwaway HOME; returns exit code and standard error.
struct ClientRun {
    int exitCode;
    QString stderrText;
};

QString clientDir() { return QDir(qEnvironmentVariable("VELTRA_BUILD_DIR")).filePath(QStringLiteral("src")); }

ClientRun runClient(const QStringList &args, const QString &home, int timeoutMs = 30000) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    p.start(QDir(clientDir()).filePath(QStringLiteral("veltra-exam")), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardError())};
}

TEST(HostTest, InstallerHookExitsWithoutWindowOrDatabase) {
    for (const char *arg : {" --VELOAPP-UPDATED ", "--veloapp-install", "--Veloapp-Uninstall"}) {
        QTemporaryDir home;
        const ClientRun r = runClient({QString::fromUtf8(arg)}, home.path());
        EXPECT_EQ(r.exitCode, 0) << arg << r.stderrText.toStdString();
        EXPECT_FALSE(QDir(home.filePath(QStringLiteral(".local/share/VORN"))).exists()) << arg;
    }
}

TEST(HostTest, UnusableDataFileStopsStartUpWithOneClearLine) {
    QTemporaryDir home;
    const QString dir = home.filePath(QStringLiteral(".local/share/VORN/ExamRuntime"));
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(QStringLiteral("runtime_state.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'z'));
    f.close();
    const ClientRun r = runClient({}, home.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("Veltra Exam could not start: "))) << r.stderrText.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(2048, 'z')) << "nothing is overwritten";
}

TEST(HostTest, UnwritableDataDirectoryStopsStartUp) {
    QTemporaryDir home;
    // A file where the data directory should be makes the directory impossible to create,
    // whoever runs the test (root ignores permission bits).
    QDir().mkpath(home.filePath(QStringLiteral(".local/share")));
    QFile blocker(home.filePath(QStringLiteral(".local/share/VORN")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ClientRun r = runClient({}, home.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("cannot create directory"))) << r.stderrText.toStdString();
}

}  // namespace
