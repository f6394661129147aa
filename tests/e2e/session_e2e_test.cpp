// An answer's whole road with real processes: the school server, the client signing in and
// answering, the client killed or asked to end, the database file it leaves, the submission.
#include "support/database_file.h"
#include "support/driven_client_process.h"
#include "support/school_server_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

using veltra::test::firstValueIn;
using veltra::test::SchoolServerProcess;
using Client = veltra::test::DrivenClientProcess;

namespace {

// The server is started with this key and the client is installed with the same one, so both sides
// must take it from here.
const QString kApiKey = QStringLiteral("e2e-key");

// Each test gets its own directory, server process and client installation, so no database or
// submission log carries over from one test to the next.
class SessionE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        submissions = dir.filePath(QStringLiteral("submissions.jsonl"));
        // The server comes before the client installation, because the client is installed with
        // the address this process reports.
        server = std::make_unique<SchoolServerProcess>(
            QStringList{QStringLiteral("--api-key"), kApiKey, QStringLiteral("--submissions"), submissions});
        binDir = dir.filePath(QStringLiteral("bin"));
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with a
        // client that is not in place.
        ASSERT_TRUE(Client::install(binDir, server->baseUrl(), kApiKey));
    }

    // The same name gives the same directory again, which is how a second client finds what an
    // earlier one saved; a new name starts with no local data.
    QString home(const QString &name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // One value from the database file a client left in home.
    static QString query(const QString &home, const QString &sql) {
        return firstValueIn(home + QStringLiteral("/.local/share/VORN/ExamRuntime/runtime_state.bin"), sql);
    }

    // Declared first and so destroyed last: the server, which was given a log path inside this
    // directory, is gone before the directory is removed.
    QTemporaryDir dir;
    QString submissions;
    QString binDir;
    std::unique_ptr<SchoolServerProcess> server;
};

TEST_F(SessionE2eTest, AnAnswerSavedLocallySurvivesAKillAndIsSubmitted) {
    const QString student = home(QStringLiteral("alice"));
    const QString answer = QStringLiteral("Mitochondria turn food into energy.");
    {
        // The script ends in idle instead of quit, so the process is still there to be killed.
        Client client(binDir, student,
                      {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 11 start11"),
                       QStringLiteral("type ") + answer, QStringLiteral("wait-saved"), QStringLiteral("idle")});
        // The kill must wait for this line. Sent earlier, it could land before the answer was
        // written, and the second client would have nothing to find.
        ASSERT_FALSE(client.waitForLine(QStringLiteral("SAVED Saved locally at ")).isEmpty())
            << client.output().toStdString() << client.errors().toStdString();
        // SIGKILL cannot be caught, so the client gets no chance to write on its way out. Whatever
        // the next client restores was stored before this point.
        client.signal(SIGKILL);
        EXPECT_EQ(client.waitForExit(), -1);
    }
    // Started in the same home as the killed client. This script types nothing, so the answer it
    // prints has to come from the earlier run.
    Client client(binDir, student,
                  {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 11 reopen11"),
                   QStringLiteral("print-mode"), QStringLiteral("print-answer"), QStringLiteral("submit"),
                   QStringLiteral("press Back to Exam List"), QStringLiteral("wait-card 11 Submitted"),
                   QStringLiteral("quit")});
    // The waits follow the order of the script's commands: mode, answer, submission result, then
    // the card on the list.
    EXPECT_EQ(client.waitForLine(QStringLiteral("MODE")), QStringLiteral("MODE Reopened")) << client.output().toStdString();
    EXPECT_EQ(client.waitForLine(QStringLiteral("ANSWER")), QStringLiteral("ANSWER ") + answer);
    EXPECT_EQ(client.waitForLine(QStringLiteral("RESULT")), QStringLiteral("RESULT Submitted"))
        << client.output().toStdString() << client.errors().toStdString();
    // Back on the exam list, which has reloaded.
    EXPECT_TRUE(client.waitForLine(QStringLiteral("CARD")).endsWith(QStringLiteral(", Submitted")))
        << client.output().toStdString();
    EXPECT_EQ(client.waitForExit(), 0);

    QFile log(submissions);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_GE(lines.size(), 1);
    // A log that ends in a line break splits into one extra empty piece: "a\nb\n" gives "a", "b"
    // and "", and the entry wanted is at size 3 - 2 = 1. Without the final break the last piece is
    // the entry itself.
    const QByteArray last = lines.size() > 1 && lines.last().isEmpty() ? lines.at(lines.size() - 2) : lines.last();
    EXPECT_TRUE(last.contains("\"status\":200")) << last.toStdString();
    EXPECT_TRUE(last.contains(answer.toUtf8())) << last.toStdString();
}

TEST_F(SessionE2eTest, WaitingAnswersAreWrittenWhenTheClientIsAskedToEnd) {
    for (int sig : {SIGTERM, SIGINT}) {
        // A home for each signal, so the second round cannot pass by reading the answer that the
        // first round stored.
        const QString student = home(QStringLiteral("alice-%1").arg(sig));
        const QString answer = QStringLiteral("typed just before signal %1").arg(sig);
        Client client(binDir, student,
                      {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 12 start12"),
                       QStringLiteral("type ") + answer, QStringLiteral("print-status"), QStringLiteral("idle")});
        // The pending status shows that autosave has not yet written the answer, so finding it in
        // the database later is owed to the orderly end.
        EXPECT_EQ(client.waitForLine(QStringLiteral("STATUS")), QStringLiteral("STATUS Autosave pending..."))
            << client.output().toStdString() << client.errors().toStdString();
        // Once idle is reached the script is over, and the signal cannot cut off one of its
        // commands.
        ASSERT_FALSE(client.waitForLine(QStringLiteral("IDLE")).isEmpty());
        client.signal(sig);
        // A handled signal ends in a normal exit with 0, unlike the -1 expected after SIGKILL.
        EXPECT_EQ(client.waitForExit(), 0) << sig;
        // The database is read only after the process has ended, so a write made during shutdown
        // is included. Rows without responses are passed over.
        EXPECT_EQ(query(student, QStringLiteral("SELECT responses FROM responses_log WHERE responses IS NOT NULL")),
                  answer)
            << sig;
    }
}

}  // namespace
