// One hostile answer from the school server, met by the real client at its start: the
// synchronisation fails like any bad answer, sign-in opens, and the student signs in offline
// with what the last good synchronisation left.
#include "support/database_file.h"
#include "support/driven_client_process.h"
#include "support/school_server_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using veltra::test::firstValueIn;
using veltra::test::SchoolServerProcess;
using Client = veltra::test::DrivenClientProcess;

namespace {

const QString kApiKey = QStringLiteral("e2e-key");

// An answer of one question whose text is `text`.
QByteArray questionsWith(const QByteArray &text) {
    return R"({"data":[{"id":101,"exam_id":11,"description":)" + text + R"(,"points":1}]})";
}

QByteArray objectOf(int members) {
    QByteArray out = "{";
    for (int i = 0; i < members; ++i) out += (i ? ",\"m" : "\"m") + QByteArray::number(i) + "\":0";
    return out + "}";
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool pointAt(const QString &binDir, const SchoolServerProcess &server) {
    return writeFile(QDir(binDir).filePath(QStringLiteral("assets/.env.prod")),
                     QStringLiteral("APP_NAME=Veltra Exam\nAPP_VERSION=1.0.0\nAPI_BASE_URL=%1\nAPI_KEY=%2\n")
                         .arg(server.baseUrl(), kApiKey)
                         .toUtf8());
}

TEST(HostileAnswersTest, AStartWithAHostileAnswerSignsInWithTheLastGoodSync) {
    QTemporaryDir dir;
    const QString binDir = dir.filePath(QStringLiteral("bin"));
    const QString student = dir.filePath(QStringLiteral("alice"));
    ASSERT_TRUE(QDir().mkpath(student));
    const QString database = student + QStringLiteral("/.local/share/VORN/ExamRuntime/runtime_state.bin");
    {
        SchoolServerProcess good({QStringLiteral("--api-key"), kApiKey});
        ASSERT_TRUE(Client::install(binDir, good.baseUrl(), kApiKey));
        Client client(binDir, student, {QStringLiteral("signin alice alice123"), QStringLiteral("quit")});
        ASSERT_FALSE(client.waitForLine(QStringLiteral("SIGNED-IN")).isEmpty()) << client.errors().toStdString();
        EXPECT_EQ(client.waitForExit(), 0);
    }
    const QString lastGood = QStringLiteral("SELECT group_concat(table_name || '@' || synced_at) FROM sync_metadata");
    const QString questions = QStringLiteral("SELECT COUNT(*) || ':' || MIN(description) FROM exam_items");
    const QString syncedBefore = firstValueIn(database, lastGood);
    const QString questionsBefore = firstValueIn(database, questions);
    ASSERT_FALSE(syncedBefore.isEmpty());

    const QString deep = dir.filePath(QStringLiteral("deep.json"));
    const QString wide = dir.filePath(QStringLiteral("wide.json"));
    const QString wider = dir.filePath(QStringLiteral("wider.json"));
    ASSERT_TRUE(writeFile(deep, questionsWith(QByteArray(200000, '[') + QByteArray(200000, ']'))));
    ASSERT_TRUE(writeFile(wide, questionsWith(objectOf(150000))));
    ASSERT_TRUE(writeFile(wider, questionsWith(objectOf(300000))));
    const QString members = QStringLiteral("exam_items sync failed: an object in the answer has more than 10000 members");
    struct Case {
        const char *name;
        QStringList faults;
        QString message;
    };
    const Case cases[] = {
        {"a question text nested 200,000 deep", {"--body", "api_exam_items=" + deep},
         "exam_items sync failed: the answer nests arrays or objects deeper than 64 levels"},
        {"a question text of 150,000 members", {"--body", "api_exam_items=" + wide}, members},
        {"a question text of 300,000 members", {"--body", "api_exam_items=" + wider}, members},
        {"a body that never ends", {"--endless", "api_exam_items"},
         "exam_items sync failed: the answer is larger than the limit of 128 MiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SchoolServerProcess hostile(QStringList{QStringLiteral("--api-key"), kApiKey} + c.faults);
        ASSERT_TRUE(pointAt(binDir, hostile));
        QElapsedTimer started;
        started.start();
        Client client(binDir, student, {QStringLiteral("signin alice alice123"), QStringLiteral("quit")});
        const QString signedIn = client.waitForLine(QStringLiteral("SIGNED-IN"));
        const qint64 ms = started.elapsed();
        EXPECT_EQ(client.waitForExit(), 0);
        const QString log = client.errors();
        ASSERT_FALSE(signedIn.isEmpty()) << client.output().toStdString() << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Synchronisation failed while fetching exam_items: ") + c.message))
            << log.toStdString();
        EXPECT_EQ(firstValueIn(database, lastGood), syncedBefore) << "no table of the run was written";
        EXPECT_EQ(firstValueIn(database, questions), questionsBefore);
        // A figure to read, not a limit: tests never assert on time.
        std::printf("%s: signed in offline %lld ms after the start\n", c.name, static_cast<long long>(ms));
    }
}

}  // namespace
