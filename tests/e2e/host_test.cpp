/*
 * Starts the built client as a real child process and judges it from outside: by its exit code,
 * its standard error, the files under its home and the windows on an X desktop. The simpler tests
 * run it offscreen with a throwaway home and expect it to stop by itself. The desktop tests copy
 * the executable into a temporary tree, so that each can choose its settings, then drive the
 * window with X tools. VELTRA_BUILD_DIR must name the build tree, because the executable is taken
 * from its src folder.
 */
#include "support/x_desktop.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

using veltra::test::XDesktop;

namespace {

// Runs the built client with a throwaway HOME; returns exit code and standard error.
struct ClientRun {
    // The client's own code after a normal exit, -1 when it did not finish in time, -2 after a
    // crash. exitOf further down uses these two negative numbers the other way round.
    int exitCode;
    QString stderrText;
};

QString clientDir() { return QDir(qEnvironmentVariable("VELTRA_BUILD_DIR")).filePath(QStringLiteral("src")); }

// Blocks until the client ends or timeoutMs has passed. What is not set here is inherited from the
// test's own environment.
ClientRun runClient(const QStringList &args, const QString &home, int timeoutMs = 30000) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // An inherited XDG_DATA_HOME would win over HOME/.local/share and lead the client to data
    // outside the throwaway home.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    p.start(QDir(clientDir()).filePath(QStringLiteral("veltra-exam")), args);
    // False as well when the program could not be started at all, so a missing executable also
    // ends up as -1 with this text.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    // exitCode() means something only after a normal exit. Both negative codes also satisfy a test
    // that merely wants a non-zero code, which is why those tests look for the message in standard
    // error too.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardError())};
}

TEST(HostTest, InstallerHookExitsWithoutWindowOrDatabase) {
    // The spellings differ in letter case and one has spaces around it, so the client has to
    // recognise the hook regardless of both.
    for (const char *arg : {" --VELOAPP-UPDATED ", "--veloapp-install", "--Veloapp-Uninstall"}) {
        // A new home for each argument, so a folder left by one run cannot fail the next.
        QTemporaryDir home;
        const ClientRun r = runClient({QString::fromUtf8(arg)}, home.path());
        EXPECT_EQ(r.exitCode, 0) << arg << r.stderrText.toStdString();
        // Looks at the parent folder, so even an empty data directory without a database counts as
        // a failure.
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
    // Closing flushes the buffered bytes before the client looks at the file, and lets the same
    // object be reopened for reading below.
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
    // Opening for writing is enough to create the file; it stays empty.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ClientRun r = runClient({}, home.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("cannot create directory"))) << r.stderrText.toStdString();
}

// An ordinary user whose data folder belongs to someone else: the client, started as nobody,
// stops before it opens anything there.
TEST(HostTest, AnotherUsersDataFolderStopsStartUp) {
    // Both the chown below and the change of user need root, so an ordinary run skips here instead
    // of failing.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs root and setpriv to start the client as another user";
    // The home stays with the user running the test, while the runtime directory is handed to the
    // other user.
    QTemporaryDir home, runtime;
    const QString folder = home.filePath(QStringLiteral(".local/share/VORN/ExamRuntime"));
    QDir().mkpath(folder);
    // Mode 0705: QTemporaryDir makes its directory private to the owner, and without the bits for
    // others the client could not even reach the folder. It can now enter and read, but not write.
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                           QFile::ExeOther);
    // The client gets a runtime directory it really owns, so the data folder is the only place
    // that refuses it.
    ASSERT_EQ(::chown(QFile::encodeName(runtime.path()).constData(), 65534, 65534), 0);
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(runtime.path());
    // Clearing the groups matters: with root's group kept, the group bits of the home would apply,
    // and those grant nothing.
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                        QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                        QDir(clientDir()).filePath(QStringLiteral("veltra-exam"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    // By the usual convention 126 means the program could not be executed and 127 that it was not
    // found, so the client never ran and there is nothing to judge.
    if (p.exitCode() == 126 || p.exitCode() == 127) GTEST_SKIP() << "the build is not readable by nobody: " << errors.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Veltra Exam could not start: the folder is not writable for this user: "
                                               "Permission denied (%1)")
                                    .arg(folder)))
        << errors.toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// A copy of the built client with settings of its own (none for nullptr), since the client reads
// them beside its executable, and a home and runtime directory of its own.
class ClientCopy {
public:
    // A constructor cannot report failure through ASSERT, so the outcome is gathered in installed_
    // and each test checks installed() before it starts anything.
    explicit ClientCopy(const char *env) {
        QDir().mkpath(dir_.filePath(QStringLiteral("bin/assets")));
        QDir().mkpath(home());
        QDir().mkdir(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // QFile::copy keeps the permissions, so the copy is executable. The libraries stay in the
        // build tree, and start() points LD_LIBRARY_PATH there.
        installed_ = QFile::copy(QDir(clientDir()).filePath(QStringLiteral("veltra-exam")), program());
        // nullptr leaves the settings file out, while an empty string would still create one with
        // no content.
        if (!env) return;
        QFile file(dir_.filePath(QStringLiteral("bin/assets/.env.prod")));
        installed_ = installed_ && file.open(QIODevice::WriteOnly) && file.write(env) == qint64(qstrlen(env));
    }
    bool installed() const { return installed_; }
    QString home() const { return dir_.filePath(QStringLiteral("home")); }
    QString databaseFile() const { return QDir(home()).filePath(QStringLiteral(".local/share/VORN/ExamRuntime/runtime_state.bin")); }

    // Started on the desktop given (or offscreen); stderr is kept apart.
    std::unique_ptr<QProcess> start(const XDesktop *desktop) const {
        // Does not wait for a window or an exit. Calling it twice on one copy gives two processes
        // with the same home and runtime directory, which the single-client test depends on.
        auto p = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), clientDir());
        if (desktop) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), desktop->display());
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(home());
        p->start(program(), {});
        p->waitForStarted(10000);
        return p;
    }

private:
    QString program() const { return dir_.filePath(QStringLiteral("bin/veltra-exam")); }
    QString runtime() const { return dir_.filePath(QStringLiteral("run")); }

    // Removes the whole tree when the copy is destroyed. Tests declare the copy before its
    // processes, so the processes are destroyed first.
    QTemporaryDir dir_;
    bool installed_ = false;
};

// Exit code of a normal exit, -1 for a crash, -2 when it did not end.
int exitOf(QProcess &p, int timeoutMs = 60000) {
    // Call this before the end of the process has been noticed: waitForFinished also returns false
    // for one already in the NotRunning state, which would give -2.
    if (!p.waitForFinished(timeoutMs)) return -2;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Asks politely first and kills only after 20 seconds. A process that has already ended is left
// alone.
void stop(QProcess &p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
}

class HostDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing tool is a failure and not a skip, so a machine without them cannot pass
        // unnoticed. A fatal failure here also keeps the test body from running.
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "wmctrl"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_FAIL() << tool << " is missing: scripts/setup installs it";
        desktop = std::make_unique<XDesktop>();
        ASSERT_TRUE(desktop->ready()) << "no X server with openbox";
    }
    // The one visible window of a client, once it is there.
    QString windowOf(const QProcess &client) const {
        // Holds the result of the last poll. No window, or more than one, when the wait runs out
        // gives an empty string.
        QStringList windows;
        XDesktop::eventually([&] { return (windows = desktop->windowsOf(client.processId())).size() == 1; });
        return windows.size() == 1 ? windows.front() : QString();
    }

    std::unique_ptr<XDesktop> desktop;
};

// On a desktop a failed start shows one plain window; its one button, Enter or Escape ends the
// program with exit code 1, and the file that stopped it is exactly as it was.
TEST_F(HostDesktopTest, AFailedStartShowsAMessageWindowThatEndsTheProgram) {
    const struct {
        const char *name;
        const char *env;  // nullptr: no settings file
        // Empty means that no file is written, and the checks on its content and time are left
        // out.
        QByteArray database;
        const char *key;
        const char *line;
    } cases[] = {
        {"a database of random bytes", "APP_NAME=Veltra Exam\n", QByteArray(4096, '\x5a'), "Return",
         "Veltra Exam could not start: step: file is not a database ("},
        {"no settings file", nullptr, QByteArray(), "Escape", "Veltra Exam could not start: environment file not found: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClientCopy copy(c.env);
        ASSERT_TRUE(copy.installed());
        if (!c.database.isEmpty()) {
            QDir().mkpath(QFileInfo(copy.databaseFile()).absolutePath());
            QFile f(copy.databaseFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.database);
        }
        // Read after the inner scope has closed the file, so a later change can only come from the
        // client's run.
        const QDateTime modified = QFileInfo(copy.databaseFile()).lastModified();
        auto client = copy.start(desktop.get());
        const QString window = windowOf(*client);
        ASSERT_FALSE(window.isEmpty()) << desktop->windowList().toStdString();
        EXPECT_EQ(desktop->title(window), QStringLiteral("Veltra Exam"));
        // The keyboard reaches it at once.
        EXPECT_TRUE(XDesktop::eventually([&] { return desktop->activeWindow() == window; }, 10000))
            << desktop->windowList().toStdString();
        // Without a window argument the key goes to whichever window has the focus, hence the wait
        // above.
        desktop->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(c.key)});
        EXPECT_EQ(exitOf(*client), 1);
        EXPECT_TRUE(QString::fromUtf8(client->readAllStandardError()).contains(QString::fromUtf8(c.line)));
        if (c.database.isEmpty()) continue;
        QFile f(copy.databaseFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.database);
        // Equal bytes alone would not reveal a file rewritten with the same content; the time
        // does.
        EXPECT_EQ(QFileInfo(copy.databaseFile()).lastModified(), modified);
    }
}

// One client per user: a second start brings the running window forward and ends with 0, also
// from a minimised window; a client killed outright does not keep the next one out.
TEST_F(HostDesktopTest, ASecondStartBringsTheRunningClientForwardAndAKilledOneBlocksNothing) {
    ClientCopy copy("APP_NAME=Veltra Exam\nAPI_BASE_URL=\n");
    ASSERT_TRUE(copy.installed());
    auto first = copy.start(desktop.get());
    const QString window = windowOf(*first);
    ASSERT_FALSE(window.isEmpty()) << desktop->windowList().toStdString();
    ASSERT_TRUE(XDesktop::eventually([&] { return desktop->activeWindow() == window; }, 10000))
        << desktop->windowList().toStdString();

    // openbox ignores a minimise while the window is still settling after its first show.
    ASSERT_TRUE(XDesktop::eventually([&] {
        desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
        // The request is repeated on every poll until the client has no window listed, which is
        // taken as minimised.
        return desktop->windowsOf(first->processId()).isEmpty();
    })) << "not minimised: " << desktop->windowList().toStdString();
    auto second = copy.start(desktop.get());
    EXPECT_EQ(exitOf(*second), 0) << second->readAllStandardError().toStdString();
    // The same window id as before shows that the old window was restored and not a new one
    // opened.
    EXPECT_TRUE(XDesktop::eventually([&] { return desktop->activeWindow() == window; }, 10000))
        << desktop->windowList().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    first->kill();  // SIGKILL: no clean-up of any kind
    // The next start has to find the first process gone, not still dying.
    first->waitForFinished();
    auto next = copy.start(desktop.get());
    const QString nextWindow = windowOf(*next);
    EXPECT_FALSE(nextWindow.isEmpty()) << desktop->windowList().toStdString();
    // Shows that the client started after the kill has itself become the running one, beyond
    // merely opening a window.
    auto again = copy.start(desktop.get());
    EXPECT_EQ(exitOf(*again), 0);
    EXPECT_EQ(next->state(), QProcess::Running);
    stop(*next);
}

}  // namespace
