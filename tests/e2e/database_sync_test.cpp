// The synchronisation against the real local school server over loopback.
#include "core/database/local_database.h"
#include "core/services/bcrypt.h"
#include "core/services/database_sync_service.h"
#include "support/log_capture.h"
#include "support/school_server_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>


using namespace veltra;
using test::LogCapture;
using test::SchoolServerProcess;

namespace {

// Runs DatabaseSyncService against a school server process and checks what reaches the local
// database, the log and the database files. A test starts a server, points the configuration at it
// with pointAt, runs sync or failure, and then reads the tables through query or everything. The
// database belongs to the fixture and outlives each run, so a later run meets the rows of the
// earlier ones. The tests cover a first download, runs that break off, and repeated runs in which
// rows change, vanish and return.
class DatabaseSyncE2eTest : public ::testing::Test {
protected:
    // Has to come before the run it is meant for. The extra settings are appended after the URL is
    // filled in, so each must be a complete line with its own line break.
    void pointAt(const SchoolServerProcess &server, const QString &extra = {}) {
        test::loadEnv(QStringLiteral("APP_NAME=Test\nAPI_BASE_URL=%1\n").arg(server.baseUrl()) + extra);
    }

    // Builds a new service and network manager for each run; only the database carries state from
    // one run to the next. An exception from the run comes out of waitFor, which failure relies
    // on.
    DatabaseSyncResult sync() {
        auto http = std::make_shared<QNetworkAccessManager>();
        DatabaseSyncService service(http, db);
        return test::waitFor(service.syncServerData());
    }

    // Gives the message of the expected exception. Another exception type is not caught and fails
    // the test by itself.
    QString failure() {
        try {
            sync();
        } catch (const DatabaseSyncException &e) {
            return e.message();
        }
        // A fatal assertion would not compile in a function that returns a value, so this records
        // the failure and goes on with an empty message.
        ADD_FAILURE() << "the run did not fail";
        return {};
    }

    platform::sqlite::Rows query(const QString &sql) {
        // The statement is captured by value, so the task owns its text wherever and whenever the
        // database runs it.
        return test::waitFor(db->run([sql](platform::sqlite::Connection &c) { return c.query(sql); }));
    }

    // Every row of the nine tables and sync_metadata as text, in a fixed order.
    QStringList everything() {
        QStringList out;
        QStringList names;
        for (const auto &t : DatabaseSyncService::tables()) names << t.tableName;
        // With the metadata included, a failed run that touched no row but moved a sync time or a
        // count would also be noticed.
        names << QStringLiteral("sync_metadata");
        for (const QString &name : names) {
            // Ordering by rowid makes two snapshots comparable line by line. Nulls get their own
            // text below, so a null that turned into an empty string still counts as a change.
            for (const auto &row : query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(name))) {
                QStringList cells;
                for (int i = 0; i < row.size(); ++i)
                    cells << (row.at(i).isNull() ? QStringLiteral("<null>") : row.at(i).toString());
                out << name + ": " + cells.join('|');
            }
        }
        return out;
    }

    // Replaces the body the data-directory server gives for this endpoint. It may be called while
    // that server runs, and the next sync then gets the new content.
    void writeBody(const QString &endpoint, const QByteArray &json) {
        QFile f(QDir(dataDir.path()).filePath(endpoint + ".json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }

    // Declared first, so it is set up before the database object is created and torn down after
    // it.
    test::SandboxEnvironment sandbox;
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>();
    QTemporaryDir dataDir;
};

TEST_F(DatabaseSyncE2eTest, DemoSchoolArrivesWithHashedPasswordsAndNothingReadableAnywhere) {
    SchoolServerProcess server({QStringLiteral("--demo"), QStringLiteral("--api-key"), QStringLiteral("k-7f3a9c")});
    pointAt(server, QStringLiteral("API_KEY=k-7f3a9c\n"));
    auto http = std::make_shared<QNetworkAccessManager>();
    DatabaseSyncService service(http, db);
    EXPECT_FALSE(test::waitFor(service.hasPreviousSync()));

    // Starts before the sync so that the messages of the whole run are searched for secrets
    // further down.
    LogCapture logs;
    const DatabaseSyncResult result = test::waitFor(service.syncServerData());
    EXPECT_TRUE(test::waitFor(service.hasPreviousSync()));

    ASSERT_EQ(result.rowsByTable.size(), 9u);
    qint64 sum = 0;
    // Taken from an arbitrary row and then compared with the row of each table, which proves that
    // one run stamps them all with the same time.
    const QString syncedAt = query("SELECT synced_at FROM sync_metadata LIMIT 1").front().value("synced_at").toString();
    for (size_t i = 0; i < 9; ++i) {
        const auto &table = DatabaseSyncService::tables().at(i);
        EXPECT_EQ(result.rowsByTable.at(i).first, table.tableName);
        // Counts soft-deleted rows too, so it must equal the number of rows received.
        const qint64 stored = query(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table.tableName)).front().value("n").toLongLong();
        EXPECT_EQ(result.rowsByTable.at(i).second, stored) << table.tableName.toStdString();
        const auto meta = query(QStringLiteral("SELECT * FROM sync_metadata WHERE table_name = '%1'").arg(table.tableName));
        ASSERT_EQ(meta.size(), 1u);
        EXPECT_EQ(meta.front().value("endpoint").toString(), table.endpoint);
        EXPECT_EQ(meta.front().value("rows_count").toLongLong(), stored);
        EXPECT_EQ(meta.front().value("synced_at").toString(), syncedAt);
        sum += stored;
    }
    EXPECT_EQ(result.totalRows(), sum);
    EXPECT_EQ(result.rowsFor("users"), 14);
    EXPECT_EQ(result.rowsFor("exams"), 14);
    // The server's own soft deletion arrives as it is.
    EXPECT_FALSE(query("SELECT deleted_at FROM exams WHERE id = 18").front().value("deleted_at").isNull());

    QStringList secrets{QStringLiteral("k-7f3a9c")};
    for (const auto &exam : query("SELECT id, exam_password, reopen_password, extension_password FROM exams")) {
        const QString id = exam.value("id").toString();
        // The demo passwords are a word followed by the exam's id: exam 16 has start16, reopen16
        // and extend16. The extension word is added for exams without one as well, which costs
        // nothing in a search for absence.
        secrets << "start" + id << "reopen" + id << "extend" + id;
        // The prefix states the bcrypt variant and a cost of 10, so a password stored as plain
        // text fails here.
        for (const char *column : {"exam_password", "reopen_password"})
            EXPECT_TRUE(exam.value(column).toString().startsWith("$2b$10$")) << id.toStdString() << column;
        // A missing password must stay null. A hash of empty text would make the exam look as if
        // it offered an extension.
        const bool extension = id == "16" || id == "21";
        EXPECT_EQ(exam.value("extension_password").isNull(), !extension) << id.toStdString();
    }
    const auto exam16 = query("SELECT * FROM exams WHERE id = 16").front();
    // The hashes are salted, so they cannot be compared with a fixed string; the known password
    // has to be verified against them.
    EXPECT_TRUE(bcryptVerify("start16", exam16.value("exam_password").toString()));
    EXPECT_TRUE(bcryptVerify("reopen16", exam16.value("reopen_password").toString()));
    EXPECT_TRUE(bcryptVerify("extend16", exam16.value("extension_password").toString()));
    // The password of another exam must be refused, or the three checks above would also pass with
    // a verifier that accepts everything.
    EXPECT_FALSE(bcryptVerify("start11", exam16.value("exam_password").toString()));

    // No password or key in the debug log, nor in any byte of the database files.
    const QString logText = logs.text();
    QByteArray files;
    const QString path = test::waitFor(db->databasePath());
    // SQLite may still hold recent pages in the write-ahead log or a journal, so the main file
    // alone would not prove much. Files that do not exist are passed over.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        QFile f(path + suffix);
        if (f.open(QIODevice::ReadOnly)) files += f.readAll();
    }
    // Without any bytes read, the search below would succeed for no reason.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &secret : secrets) {
        EXPECT_FALSE(logText.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(files.contains(secret.toUtf8())) << secret.toStdString();
    }
}

TEST_F(DatabaseSyncE2eTest, FailureOfTheFifthDownloadLeavesEverythingAsItWas) {
    {
        SchoolServerProcess demo({QStringLiteral("--demo")});
        pointAt(demo);
        sync();
    }
    const QStringList before = everything();
    ASSERT_GT(before.size(), 100);

    // The failing server's school differs from the first one in every table it serves, so
    // any write of this run would show.
    writeBody("api_users", R"({"data":[{"id":1001,"username":"changed"},{"id":9999,"username":"intruder"}]})");
    writeBody("api_students", R"([])");
    writeBody("api_class_list_students", R"({"data":[]})");
    QByteArray exams = "[";
    for (int id = 1; id <= 60; ++id) exams += (id > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(id) +
                                              R"(,"exam_password":"secret-)" + QByteArray::number(id) + R"("})";
    writeBody("api_exams", exams + "]");

    // Hostile answers: a question text nested 200,000 deep, one of 300,000 members.
    const QString dir = dataDir.path();
    const QString deep = dir + QStringLiteral("/deep.json"), wide = dir + QStringLiteral("/wide.json");
    {
        QFile d(deep), w(wide);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly) && w.open(QIODevice::WriteOnly));
        d.write(R"({"data":[{"id":1,"term":)" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}]}");
        w.write(R"({"data":[{"id":1,"term":{)");
        for (int i = 0; i < 300000; ++i) w.write((i ? ",\"m" : "\"m") + QByteArray::number(i) + "\":0");
        w.write("}}]}");
    }

    struct Case {
        const char *name;
        QStringList args;
        QString env;
        QString message;  // empty: any message; else the message or, after "~", a part of it
    };
    const QList<Case> cases = {
        {"status 500", {"--fail", "api_exams=500"}, {}, "exams sync failed with status 500"},
        {"status 201 with a valid body", {"--fail", "api_exams=201"}, {}, "exams sync failed with status 201"},
        {"missing key", {"--api-key", "right-key"}, "API_KEY=wrong-key\n", "users sync failed with status 401"},
        {"malformed body", {"--malformed", "api_exams"}, {}, "~Invalid JSON"},
        {"object without data", {"--no-data", "api_exams"}, {}, "Invalid sync response for exams"},
        {"closed connection", {"--close", "api_exams"}, {}, {}},
        {"silence mid-body", {"--stall", "api_exams"}, "API_TIMEOUT_SECONDS=1\n", "~timed out"},
        // Bytes keep arriving, so only a limit on the whole request ends this one.
        {"trickling body", {"--trickle", "api_exams=40"}, "API_TIMEOUT_SECONDS=1\n", "~timed out"},
        {"nesting 200,000 deep", {"--body", "api_exams=" + deep}, {},
         "exams sync failed: the answer nests arrays or objects deeper than 64 levels"},
        {"an object of 300,000 members", {"--body", "api_exams=" + wide}, {},
         "exams sync failed: an object in the answer has more than 10000 members"},
        {"a body that never ends", {"--endless", "api_exams"}, {},
         "exams sync failed: the answer is larger than the limit of 128 MiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SchoolServerProcess server(QStringList{"--data-dir", dir} + c.args);
        pointAt(server, c.env);
        LogCapture logs;
        const QString message = failure();
        if (c.message.startsWith('~')) EXPECT_TRUE(message.contains(c.message.mid(1))) << message.toStdString();
        else if (!c.message.isEmpty()) EXPECT_EQ(message, c.message);
        else EXPECT_FALSE(message.isEmpty());
        EXPECT_FALSE(message.contains("secret-") || message.contains("key")) << message.toStdString();
        EXPECT_EQ(everything(), before);
        // The screens show one fixed text; the cause is in the log, without a secret.
        const QStringList logged = logs.messages(QStringLiteral("veltra.sync"));
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.front().contains(message)) << logged.front().toStdString();
        EXPECT_FALSE(logs.text().contains("secret-") || logs.text().contains("wrong-key")) << logs.text().toStdString();
    }
}

TEST_F(DatabaseSyncE2eTest, SecondRunsReplaceRowsAndMarkMissingOnesDeleted) {
    // One server for all the runs; the bodies are rewritten between them, as if the school had
    // edited its data.
    SchoolServerProcess server({QStringLiteral("--data-dir"), dataDir.path()});
    pointAt(server);
    // Turns "1,3" into two exams with the terms "Exam 1" and "Exam 3". Splitting an empty text
    // gives one empty part, which is skipped, so "" serves an empty list.
    auto examsAre = [this](const QByteArray &ids) {
        QByteArray rows;
        for (const QByteArray &id : ids.split(','))
            if (!id.isEmpty()) rows += QByteArray(rows.isEmpty() ? "" : ",") + "{\"id\":" + id + ",\"term\":\"Exam " + id + "\"}";
        writeBody("api_exams", "{\"data\":[" + rows + "]}");
    };
    // Maps each id to its deletion time, with an empty string for a live row. The map covers the
    // whole table, so a row that was removed instead of marked would fail the comparison too.
    auto deletedAt = [this](const QString &table) {
        std::map<qint64, QString> out;
        for (const auto &r : query(QStringLiteral("SELECT id, deleted_at FROM %1").arg(table)))
            out[r.value("id").toLongLong()] = r.value("deleted_at").isNull() ? QString() : r.value("deleted_at").toString();
        return out;
    };
    // The stamp of the latest run, which is also the time its deletion marks must carry.
    auto runTime = [this] { return query("SELECT synced_at FROM sync_metadata WHERE table_name = 'exams'").front().value("synced_at").toString(); };

    writeBody("api_users", R"([{"id":1,"username":"a"},{"id":2,"username":"b"}])");
    examsAre("1,2,3");
    sync();
    EXPECT_EQ(deletedAt("exams"), (std::map<qint64, QString>{{1, ""}, {2, ""}, {3, ""}}));

    // Leaves out exam 2, which must be marked with this run's time while 1 and 3 stay live.
    examsAre("1,3");
    writeBody("api_users", R"([{"id":1,"username":"a2","email_address":"a@x"}])");
    sync();
    const QString t2 = runTime();
    EXPECT_EQ(deletedAt("exams"), (std::map<qint64, QString>{{1, ""}, {2, t2}, {3, ""}}));
    // Users are never marked: the one the server left out stays live and as it was.
    EXPECT_EQ(deletedAt("users"), (std::map<qint64, QString>{{1, ""}, {2, ""}}));
    EXPECT_EQ(query("SELECT username FROM users WHERE id = 2").front().value("username").toString(), "b");
    EXPECT_EQ(query("SELECT username FROM users WHERE id = 1").front().value("username").toString(), "a2");

    examsAre("1");
    writeBody("api_users", R"([{"id":1,"username":"a3"}])");
    sync();
    const QString t3 = runTime();
    // If two runs could share a stamp, the next check could not tell a mark that was kept from one
    // that was rewritten.
    ASSERT_NE(t2, t3);
    // An earlier mark keeps its time.
    EXPECT_EQ(deletedAt("exams"), (std::map<qint64, QString>{{1, ""}, {2, t2}, {3, t3}}));
    // A replaced row takes the server's values as a whole: no member, no value.
    EXPECT_TRUE(query("SELECT email_address FROM users WHERE id = 1").front().value("email_address").isNull());

    // Returned again: live again, unless the server itself marks it deleted.
    writeBody("api_exams", R"([{"id":1},{"id":2},{"id":3,"deleted_at":"2026-01-02 03:04:05","deleted_by":7}])");
    sync();
    // Exam 2 loses its mark by coming back. Exam 3 comes back too, but with the server's own
    // deletion time, which replaces the t3 set locally.
    EXPECT_EQ(deletedAt("exams"), (std::map<qint64, QString>{{1, ""}, {2, ""}, {3, "2026-01-02 03:04:05"}}));
    // The term was "Exam 2" before; the new row has no such member, so the old value must not
    // survive.
    EXPECT_EQ(query("SELECT term FROM exams WHERE id = 2").front().value("term").toString(), QString());

    // An empty answer deletes every live exam but no user.
    examsAre("");
    writeBody("api_users", "[]");
    const DatabaseSyncResult last = sync();
    const QString t5 = runTime();
    // Exam 3 was already deleted, so it keeps the server's time while 1 and 2 get the time of this
    // run.
    EXPECT_EQ(deletedAt("exams"), (std::map<qint64, QString>{{1, t5}, {2, t5}, {3, "2026-01-02 03:04:05"}}));
    EXPECT_EQ(deletedAt("users"), (std::map<qint64, QString>{{1, ""}, {2, ""}}));
    // The total counts rows received, not rows marked, so it is 0 although two exams were just
    // deleted.
    EXPECT_EQ(last.totalRows(), 0);
    // An empty answer still updates the table's metadata row, with a count of 0.
    EXPECT_EQ(query("SELECT rows_count FROM sync_metadata WHERE table_name = 'exams'").front().value("rows_count").toLongLong(), 0);
    // The deletion mark never touches deleted_by.
    EXPECT_TRUE(query("SELECT deleted_by FROM exams WHERE id = 1").front().value("deleted_by").isNull());
}

}  // namespace
