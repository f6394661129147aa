// An answer's whole road with real processes: the school server, the client signing in and
// answering, the client killed or asked to end, the database file it leaves, the submission.
#include "support/school_server_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <csignal>
#include <memory>

using veltra::test::SchoolServerProcess;

namespace {

const QString kApiKey = QStringLiteral("e2e-key");

// The driven client (tests/support/driven_client.cpp) installed in a folder of its own, with
// an environment file that points at the test's school server and a home of its own.
class Client {
public:
    Client(const QString &binDir, const QString &home, const QStringList &steps) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(home);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QDir(binDir).filePath(QStringLiteral("driven_client")), steps);
        process_.waitForStarted(10000);
    }
    ~Client() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The next line starting with prefix (earlier lines are kept in output()); empty on
    // timeout, on an ERROR line or when the process ended.
    QString waitForLine(const QString &prefix, int timeoutMs = 180000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < timeoutMs) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                output_ << line;
                if (line.startsWith(prefix)) return line;
                if (line.startsWith(QStringLiteral("ERROR"))) return QString();
            }
            if (process_.state() == QProcess::NotRunning) return QString();
            process_.waitForReadyRead(200);
        }
        return QString();
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(process_.processId()), sig); }
    // Exit code of a normal exit, -1 for a crash or a kill, -2 when it did not end.
    int waitForExit(int timeoutMs = 60000) {
        if (!process_.waitForFinished(timeoutMs)) return -2;
        output_ << QString::fromUtf8(process_.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QString output() const { return output_.join(u'\n'); }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()).right(4000); }

private:
    QProcess process_;
    QStringList output_;
};

class SessionE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        submissions = dir.filePath(QStringLiteral("submissions.jsonl"));
        server = std::make_unique<SchoolServerProcess>(
            QStringList{QStringLiteral("--api-key"), kApiKey, QStringLiteral("--submissions"), submissions});
        binDir = dir.filePath(QStringLiteral("bin"));
        const QString build = qEnvironmentVariable("VELTRA_BUILD_DIR");
        const QString source = qEnvironmentVariable("VELTRA_SOURCE_DIR");
        ASSERT_TRUE(QDir().mkpath(binDir + QStringLiteral("/assets/images")));
        ASSERT_TRUE(QFile::copy(QDir(build).filePath(QStringLiteral("tests/driven_client")),
                                QDir(binDir).filePath(QStringLiteral("driven_client"))));
        QFile::copy(QDir(source).filePath(QStringLiteral("assets/images/veltra_blue.png")),
                    QDir(binDir).filePath(QStringLiteral("assets/images/veltra_blue.png")));
        QFile env(QDir(binDir).filePath(QStringLiteral("assets/.env.prod")));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(QStringLiteral("APP_NAME=Veltra Exam\nAPP_VERSION=1.0.0\nAPI_BASE_URL=%1\nAPI_KEY=%2\n")
                      .arg(server->baseUrl(), kApiKey)
                      .toUtf8());
    }

    QString home(const QString &name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // One value from the database file a client left in home.
    static QString query(const QString &home, const QString &sql) {
        const QString path = home + QStringLiteral("/.local/share/VORN/ExamRuntime/runtime_state.bin");
        sqlite3 *db = nullptr;
        QString value;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return value;
    }

    QTemporaryDir dir;
    QString submissions;
    QString binDir;
    std::unique_ptr<SchoolServerProcess> server;
};

TEST_F(SessionE2eTest, AnAnswerSavedLocallySurvivesAKillAndIsSubmitted) {
    const QString student = home(QStringLiteral("alice"));
    const QString answer = QStringLiteral("Mitochondria turn food into energy.");
    {
        Client client(binDir, student,
                      {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 11 start11"),
                       QStringLiteral("type ") + answer, QStringLiteral("wait-saved"), QStringLiteral("idle")});
        ASSERT_FALSE(client.waitForLine(QStringLiteral("SAVED Saved locally at ")).isEmpty())
            << client.output().toStdString() << client.errors().toStdString();
        client.signal(SIGKILL);
        EXPECT_EQ(client.waitForExit(), -1);
    }
    Client client(binDir, student,
                  {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 11 reopen11"),
                   QStringLiteral("print-mode"), QStringLiteral("print-answer"), QStringLiteral("submit"),
                   QStringLiteral("press Back to Exam List"), QStringLiteral("wait-card 11 Submitted"),
                   QStringLiteral("quit")});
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
    const QByteArray last = lines.size() > 1 && lines.last().isEmpty() ? lines.at(lines.size() - 2) : lines.last();
    EXPECT_TRUE(last.contains("\"status\":200")) << last.toStdString();
    EXPECT_TRUE(last.contains(answer.toUtf8())) << last.toStdString();
}

TEST_F(SessionE2eTest, WaitingAnswersAreWrittenWhenTheClientIsAskedToEnd) {
    for (int sig : {SIGTERM, SIGINT}) {
        const QString student = home(QStringLiteral("alice-%1").arg(sig));
        const QString answer = QStringLiteral("typed just before signal %1").arg(sig);
        Client client(binDir, student,
                      {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 12 start12"),
                       QStringLiteral("type ") + answer, QStringLiteral("print-status"), QStringLiteral("idle")});
        EXPECT_EQ(client.waitForLine(QStringLiteral("STATUS")), QStringLiteral("STATUS Autosave pending..."))
            << client.output().toStdString() << client.errors().toStdString();
        ASSERT_FALSE(client.waitForLine(QStringLiteral("IDLE")).isEmpty());
        client.signal(sig);
        EXPECT_EQ(client.waitForExit(), 0) << sig;
        EXPECT_EQ(query(student, QStringLiteral("SELECT responses FROM responses_log WHERE responses IS NOT NULL")),
                  answer)
            << sig;
    }
}

}  // namespace
