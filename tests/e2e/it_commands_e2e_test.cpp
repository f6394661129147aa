// IT's road on a lab machine with real processes: a submission the server refused, the client
// closed, the queue listed and sent from the command line, and the student's exam list.
#include "support/driven_client_process.h"
#include "support/school_server_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using veltra::test::SchoolServerProcess;
using Client = veltra::test::DrivenClientProcess;

namespace {

// Given to the server and written into the client's settings, so the two agree; the test also
// checks that sending never prints it.
const QString kApiKey = QStringLiteral("e2e-key");

// The two streams are kept apart because the test expects exact text on one and, for a listing,
// nothing on the other. An exit code of -1 means not finished in time, -2 a crash.
struct CommandRun {
    int exitCode;
    QString out;
    QString err;
};

// The real program, copied beside the driven client so that it reads the same settings, run as
// IT would: no display, the student's home.
CommandRun runCommand(const QString &binDir, const QString &home, const QStringList &args) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // Without the display variables a command that tried to open a window would have none to use.
    // Without XDG_DATA_HOME the queue is looked up under the home given.
    for (const char *name : {"XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QDir(qEnvironmentVariable("VELTRA_BUILD_DIR")).filePath("src"));
    p.setProcessEnvironment(env);
    p.start(QDir(binDir).filePath(QStringLiteral("veltra-exam")), args);
    // Two minutes, as a run may include sending to the server.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("timed out")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// binDir has to exist already, and a second call for the same directory returns false, because
// QFile::copy neither creates directories nor overwrites.
bool installProgram(const QString &binDir) {
    const QString built = QDir(qEnvironmentVariable("VELTRA_BUILD_DIR")).filePath(QStringLiteral("src/veltra-exam"));
    return QFile::copy(built, QDir(binDir).filePath(QStringLiteral("veltra-exam")));
}

// Replaces the whole settings file, so each value the client needs is written again. Returns false
// also when fewer bytes were written than intended.
bool pointAt(const QString &binDir, const SchoolServerProcess &server) {
    QFile env(QDir(binDir).filePath(QStringLiteral("assets/.env.prod")));
    const QByteArray text = QStringLiteral("APP_NAME=Veltra Exam\nAPP_VERSION=1.0.0\nAPI_BASE_URL=%1\nAPI_KEY=%2\n")
                                .arg(server.baseUrl(), kApiKey)
                                .toUtf8();
    return env.open(QIODevice::WriteOnly | QIODevice::Truncate) && env.write(text) == text.size();
}

}  // namespace

TEST(ItCommandsE2e, ARefusedSubmissionIsListedAndSentFromTheCommandLine) {
    QTemporaryDir dir;
    const QString submissions = dir.filePath(QStringLiteral("submissions.jsonl"));
    const QString binDir = dir.filePath(QStringLiteral("bin"));
    const QString home = dir.filePath(QStringLiteral("alice"));
    QDir().mkpath(home);
    const QString answer = QStringLiteral("Ribosomes build proteins.");
    const QStringList serverArgs{QStringLiteral("--api-key"), kApiKey, QStringLiteral("--submissions"), submissions};

    // Only submitting is made to fail, with status 500; signing in and opening the exam still
    // work.
    auto server = std::make_unique<SchoolServerProcess>(serverArgs + QStringList{"--fail", "submit=500"});
    ASSERT_TRUE(Client::install(binDir, server->baseUrl(), kApiKey));
    ASSERT_TRUE(installProgram(binDir));
    {
        // The steps run in this order. Waiting for the save before submitting makes sure the typed
        // answer is stored, and the card shows that the exam list knows about the unsent
        // submission.
        Client client(binDir, home,
                      {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 11 start11"),
                       QStringLiteral("type ") + answer, QStringLiteral("wait-saved"), QStringLiteral("submit"),
                       QStringLiteral("press Back to Exam List"), QStringLiteral("wait-card 11 Pending submission"),
                       QStringLiteral("quit")});
        EXPECT_EQ(client.waitForLine(QStringLiteral("RESULT")), QStringLiteral("RESULT Saved Locally"))
            << client.output().toStdString() << client.errors().toStdString();
        EXPECT_FALSE(client.waitForLine(QStringLiteral("CARD")).isEmpty()) << client.output().toStdString();
        // The client must be gone before anything is sent from the command line, which is refused
        // while it runs, as the end of this test shows.
        ASSERT_EQ(client.waitForExit(), 0);
    }

    CommandRun listed = runCommand(binDir, home, {QStringLiteral("--pending")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Dropping empty parts removes the piece after the final newline, leaving one line for the
    // submission and one for the total.
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << listed.out.toStdString();
    // Only the start and the end of the line are compared, which leaves the name of the class
    // open.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("exam 11 \"Cell Structure Quiz\", class "))) << lines[0].toStdString();
    // The one failed send is the client's own attempt; listing the queue does not count as
    // another.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(
        ", 1 failed send, last error: Server returned 500: {\"error\":\"Injected failure\",\"status\":500}")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("1 submission waiting to be sent."));
    EXPECT_EQ(listed.err, QString());

    // The server is fixed (started anew, on another port the settings now name).
    server.reset();
    // Writes to the same submissions log as the first server, so the refused and the accepted post
    // can be compared below.
    server = std::make_unique<SchoolServerProcess>(serverArgs);
    // Only the address changes. The home, and with it the queue, stays as the client left it.
    ASSERT_TRUE(pointAt(binDir, *server));
    const CommandRun sent = runCommand(binDir, home, {QStringLiteral("--send-pending")});
    EXPECT_EQ(sent.exitCode, 0) << sent.out.toStdString() << sent.err.toStdString();
    EXPECT_TRUE(sent.out.startsWith(QStringLiteral("sent: exam 11 \"Cell Structure Quiz\", class ")))
        << sent.out.toStdString();
    EXPECT_TRUE(sent.out.endsWith(QStringLiteral("\n1 sent, 0 failed.\n"))) << sent.out.toStdString();
    EXPECT_FALSE(sent.out.contains(kApiKey));

    QFile log(submissions);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Without trimmed() the final newline would add an empty third entry.
    const QList<QByteArray> posts = log.readAll().trimmed().split('\n');
    // One post refused with 500 by the first server, then one accepted with 200 by the second. A
    // third would mean the submission was sent twice.
    ASSERT_EQ(posts.size(), 2);
    EXPECT_TRUE(posts[0].contains("\"status\":500"));
    EXPECT_TRUE(posts[1].contains("\"status\":200")) << posts[1].toStdString();
    EXPECT_TRUE(posts[1].contains(answer.toUtf8())) << posts[1].toStdString();

    // A successful send takes the submission out of the queue.
    listed = runCommand(binDir, home, {QStringLiteral("--pending")});
    EXPECT_EQ(listed.out, QStringLiteral("No submissions waiting to be sent.\n"));

    Client client(binDir, home,
                  {QStringLiteral("signin alice alice123"), QStringLiteral("class 1"),
                   QStringLiteral("wait-card 11 Reopen available"), QStringLiteral("quit")});
    // A transmitted attempt of an exam still in its schedule: the teacher may reopen it.
    EXPECT_TRUE(client.waitForLine(QStringLiteral("CARD")).endsWith(QStringLiteral(", Reopen available")))
        << client.output().toStdString() << client.errors().toStdString();
    EXPECT_EQ(client.waitForExit(), 0);

    // While the student's client runs, sending is refused; listing is not.
    QProcess running;
    // Set up here and not through runCommand, which waits for the program to end and removes the
    // platform setting that this client needs to run without a display.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QDir(qEnvironmentVariable("VELTRA_BUILD_DIR")).filePath("src"));
    running.setProcessEnvironment(env);
    running.start(QDir(binDir).filePath(QStringLiteral("veltra-exam")), QStringList{});
    // Tells only that the process exists, not that it already holds its lock, so the refusal has
    // to be polled for.
    ASSERT_TRUE(running.waitForStarted(10000));
    // Nothing is waiting any more, so a run before the client holds its lock sends nothing.
    CommandRun refused{};
    QElapsedTimer waited;
    waited.start();
    while (refused.exitCode != 2 && waited.elapsed() < 60000) refused = runCommand(binDir, home, {"--send-pending"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, QStringLiteral("veltra-exam: the client of this user is running; close it, then send again\n"));
    EXPECT_EQ(runCommand(binDir, home, {QStringLiteral("--pending")}).exitCode, 0);
    running.terminate();
    // Waits for the end so that the client is gone before its home is deleted with dir.
    EXPECT_TRUE(running.waitForFinished(30000));
}
