/*
 * Runs DatabaseSyncService from the request to the stored row, with a local FakeHttpServer on one
 * side and a real database file in a sandbox on the other. A test sets answers by path, calls
 * sync, and reads the tables back with query, or takes the error text of a failed run from
 * failure. A path without an answer yields an empty table, so a test sets up just the tables it is
 * about. Answers and rows both outlast a run, so several runs in one test build on each other. Two
 * rules recur: a failed run changes nothing, and neither messages nor logs may contain secrets.
 */
#include "core/services/database_sync_service.h"

#include "core/database/local_database.h"
#include "core/services/bcrypt.h"
#include "features/exam_list/model/exam_list_item_model.h"
#include "support/fake_http_server.h"
#include "support/full_disk.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTcpServer>

using namespace veltra;
using veltra::test::FakeHttpServer;

namespace {

// Listed in the order of fetching. An index here is also the index into
// DatabaseSyncService::tables(), and the tests pick tables by it: 0 is users, 1 students, 4 exams,
// 6 school_periods.
const QStringList kPaths = {
    "/apis/api_users/get_all",         "/apis/api_students/get_all",     "/apis/api_class_list_students/get_all",
    "/apis/api_class_list/get_all",    "/apis/api_exams/get_all",        "/apis/api_exam_items/get_all",
    "/apis/api_school_periods/get_all", "/apis/api_school_year/get_all", "/apis/api_student_credentials/get_all",
};

class SyncServiceTest : public ::testing::Test {
protected:
    // The tests search messages and logs for "sekrit", so the key must keep that word for those
    // checks to mean anything.
    void SetUp() override { useEnv(QStringLiteral("API_KEY=sekrit-key-42\n")); }

    // Replaces the whole env, so a key left out of extra is absent afterwards. The base address
    // ends with a slash and the paths begin with one, which makes each request a check of the
    // joining as well.
    void useEnv(const QString &extra) {
        test::loadEnv(QStringLiteral("APP_NAME=Test\nAPI_BASE_URL=%1/\n").arg(server.baseUrl()) + extra);
    }

    // Waits for the end of the run and lets its exception through. The callback holds the bare
    // pointer, so the vector has to live until then; null means that the caller does not want the
    // progress.
    DatabaseSyncResult sync(std::vector<DatabaseSyncProgress> *progress = nullptr) {
        return test::waitFor(service.syncServerData([progress](const DatabaseSyncProgress &p) {
            if (progress) progress->push_back(p);
        }));
    }

    // The message of the failed run, after checking that nothing was written (on a new file).
    QString failure(bool firstRun = true) {
        try {
            sync();
        } catch (const DatabaseSyncException &e) {
            // Once a run has succeeded, hasPreviousSync stays true even if a later one fails, so a
            // test that has already synchronised must pass false.
            if (firstRun) {
                EXPECT_FALSE(test::waitFor(service.hasPreviousSync()));
            }
            return e.message();
        }
        ADD_FAILURE() << "the run did not fail";
        return {};
    }

    platform::sqlite::Rows query(const QString &sql) {
        // The text is captured by value, so the callback does not depend on the caller's string
        // staying alive.
        return test::waitFor(db->run([sql](platform::sqlite::Connection &c) { return c.query(sql); }));
    }

    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // sandbox is in place before the database object exists, and the service goes before the
    // things it uses. SetUp loads the env after all of them are built, so the service has to read
    // its settings when a run starts and not in its constructor.
    test::SandboxEnvironment sandbox;
    FakeHttpServer server;
    std::shared_ptr<QNetworkAccessManager> http = std::make_shared<QNetworkAccessManager>();
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>();
    DatabaseSyncService service{http, db};
};

TEST_F(SyncServiceTest, NineRequestsInOrderWithOnlyTheAgreedHeaders) {
    std::vector<DatabaseSyncProgress> progress;
    EXPECT_FALSE(test::waitFor(service.hasPreviousSync()));
    const DatabaseSyncResult result = sync(&progress);

    ASSERT_EQ(server.requests.size(), 9);
    ASSERT_EQ(progress.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const auto &r = server.requests.at(i);
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(QString::fromLatin1(r.path), kPaths.at(i));
        EXPECT_EQ(r.header("Accept"), QByteArray("application/json"));
        EXPECT_EQ(r.header("x-api-key"), QByteArray("sekrit-key-42"));
        // The header lookup gives an optional, so a header that was sent with an empty value would
        // count as present and fail here.
        EXPECT_FALSE(r.header("Cookie") || r.header("Authorization") || r.header("Content-Type"));
        // The progress counts from 1, so the last report reads 9 of 9.
        EXPECT_EQ(progress.at(size_t(i)).current, i + 1);
        EXPECT_EQ(progress.at(size_t(i)).total, 9);
        EXPECT_EQ(progress.at(size_t(i)).message, "Fetching " + DatabaseSyncService::tables().at(size_t(i)).tableName);
    }
    EXPECT_EQ(progress.front().message, "Fetching users");
    EXPECT_EQ(progress.back().message, "Fetching student_credentials");

    // Every table empty is still a successful run.
    ASSERT_EQ(result.rowsByTable.size(), 9u);
    EXPECT_EQ(result.totalRows(), 0);
    EXPECT_TRUE(test::waitFor(service.hasPreviousSync()));
    // A table that brought no rows still gets its entry, which keeps "synchronised but empty"
    // apart from "never synchronised".
    EXPECT_EQ(query("SELECT * FROM sync_metadata").size(), 9u);
}

TEST_F(SyncServiceTest, NoKeyHeaderWhenTheKeyIsEmpty) {
    useEnv(QStringLiteral("API_KEY=\n"));
    sync();
    ASSERT_EQ(server.requests.size(), 9);
    // The header must be missing altogether; one sent with an empty value would not do.
    for (const auto &r : server.requests) EXPECT_FALSE(r.header("x-api-key").has_value());
}

TEST_F(SyncServiceTest, BodyCharacterSetRule) {
    struct Case {
        const char *name;
        std::optional<QByteArray> contentType;
        QByteArray username;  // raw bytes inside the JSON text
        QString stored;
    };
    // In UTF-8 the last letter takes the two bytes C3 AB. Read as Latin-1 they become two
    // characters, which gives the "ZoÃ«" expected below, while true Latin-1 text has the single
    // byte EB.
    const QByteArray utf8 = "Zo\xc3\xab";
    const Case cases[] = {
        {"json without charset is UTF-8", QByteArray("application/json"), utf8, QString::fromUtf8("Zoë")},
        {"declared UTF-8", QByteArray("application/json; charset=UTF-8"), utf8, QString::fromUtf8("Zoë")},
        {"declared Latin-1", QByteArray("application/json; charset=iso-8859-1"), "Zo\xeb", QString::fromUtf8("Zoë")},
        {"quoted charset", QByteArray("text/plain; charset=\"utf-8\""), utf8, QString::fromUtf8("Zoë")},
        {"other type without charset is Latin-1", QByteArray("text/plain"), utf8, QString::fromUtf8("ZoÃ«")},
        {"no content type is Latin-1", std::nullopt, utf8, QString::fromUtf8("ZoÃ«")},
        {"unknown charset is Latin-1", QByteArray("application/json; charset=x-made-up"), utf8,
         QString::fromUtf8("ZoÃ«")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The id is 1 in all cases, so a run overwrites the row of the one before it and the query
        // keeps finding a single row.
        server.answers[kPaths.at(0).toLatin1()] = {200, c.contentType, "[{\"id\":1,\"username\":\"" + c.username + "\"}]"};
        sync();
        const auto rows = query("SELECT username FROM users WHERE id = 1");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().value("username").toString(), c.stored);
    }
}

TEST_F(SyncServiceTest, EachFailureHasItsMessageAndWritesNothing) {
    struct Case {
        const char *name;
        int table;  // index into kPaths
        FakeHttpServer::Answer answer;
        QString message;  // empty: only "not empty" is checked
    };
    // Success means status 200 and nothing else: 201 fails even with a valid list. The cases reach
    // from the first table to the last, so a failure at the ninth request, after eight good
    // answers, must leave the database as empty as one at the first.
    const Case cases[] = {
        {"status 500", 0, {500, QByteArray("application/json"), "[]"}, "users sync failed with status 500"},
        {"status 201 with a valid body", 4, {201, QByteArray("application/json"), "[]"},
         "exams sync failed with status 201"},
        {"status 204", 8, {204, QByteArray("application/json"), ""}, "student_credentials sync failed with status 204"},
        {"object without data", 4, {200, QByteArray("application/json"), R"({"rows":[]})"},
         "Invalid sync response for exams"},
        {"data is an object", 4, {200, QByteArray("application/json"), R"({"data":{"id":1}})"},
         "Invalid sync response for exams"},
        {"a bare number", 1, {200, QByteArray("application/json"), "42"}, "Invalid sync response for students"},
        {"a row that is not an object", 5, {200, QByteArray("application/json"), R"([{"id":1},7])"},
         "Invalid row in sync response for exam_items"},
        {"a null row inside data", 3, {200, QByteArray("application/json"), R"({"data":[null]})"},
         "Invalid row in sync response for class_list"},
        {"invalid JSON", 4, {200, QByteArray("application/json"), R"([{"id":1,"exam_password":"start1)"}, {}},
        {"invalid UTF-8", 0, {200, QByteArray("application/json"), "[{\"id\":1,\"username\":\"\xff\"}]"}, {}},
        {"empty body", 0, {200, QByteArray("application/json"), ""}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the bad answer of an earlier case would remain, and the run could stop at
        // that table instead of the one under test.
        server.answers.clear();
        server.answers[kPaths.at(c.table).toLatin1()] = c.answer;
        const QString message = failure();
        // For broken JSON, wrong bytes and an empty body the wording is left open; there just has
        // to be some message.
        if (c.message.isEmpty()) EXPECT_FALSE(message.isEmpty());
        else EXPECT_EQ(message, c.message);
        // Nothing of a table's body, secrets included, is quoted back.
        EXPECT_FALSE(message.contains("start1"));
        EXPECT_FALSE(message.contains("sekrit"));
    }
    EXPECT_EQ(query("SELECT * FROM users").size(), 0u);
}

TEST_F(SyncServiceTest, EmptyListsInBothShapesAreValid) {
    // A list may be the whole body or the "data" member of an object. Neighbours such as total and
    // status do not affect the result, and total is not compared with the number of rows.
    server.answers[kPaths.at(0).toLatin1()] = {200, QByteArray("application/json"), "[]"};
    server.answers[kPaths.at(1).toLatin1()] = {200, QByteArray("application/json"), R"({"data":[],"total":0})"};
    server.answers[kPaths.at(2).toLatin1()] = {200, QByteArray("application/json"),
                                               R"({"status":"ok","data":[{"id":3,"class_list_id":1}]})"};
    const auto result = sync();
    EXPECT_EQ(result.rowsFor("users"), 0);
    EXPECT_EQ(result.rowsFor("students"), 0);
    EXPECT_EQ(result.rowsFor("class_list_students"), 1);
    EXPECT_EQ(result.totalRows(), 1);
}

TEST_F(SyncServiceTest, RefusedConnectionFailsWithTheUnderlyingError) {
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Closing it again leaves an address where nothing
    // listens, so the connection is refused at once and the test need not wait for a timeout.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    test::loadEnv(QStringLiteral("API_BASE_URL=http://127.0.0.1:%1\nAPI_KEY=sekrit-key-42\n").arg(port));
    test::LogCapture logs;
    const QString message = failure();
    EXPECT_TRUE(message.contains("refused", Qt::CaseInsensitive)) << message.toStdString();
    // The screens show one fixed text; the cause is in the log.
    EXPECT_EQ(logs.messages("veltra.sync"), QStringList{"Synchronisation failed while fetching users: " + message});
    EXPECT_FALSE(logs.text().contains("sekrit"));
}

TEST_F(SyncServiceTest, ValuesAreConvertedForStorage) {
    server.answers[kPaths.at(0).toLatin1()] = {
        200, QByteArray("application/json"),
        R"([{"id":"7","username":"amy","is_active":true,"email_address":{"home":"a@x","n":[1,2.5]},
             "unknown_member":"dropped","created_by":12345678901234},
            {"id":8,"username":null,"is_active":false,"password":["a",null]}])"};
    server.answers[kPaths.at(6).toLatin1()] = {200, QByteArray("application/json"),
                                               R"([{"id":1,"code":2.5,"name":"T1"}])"};
    sync();
    const auto users = query("SELECT * FROM users ORDER BY id");
    ASSERT_EQ(users.size(), 2u);
    // The text "7" becomes the number 7, true becomes 1 and false 0, and an object or a list is
    // kept as compact JSON text. Members that are null or were not sent end up as NULL, and a
    // member without a column is dropped.
    const auto &amy = users.at(0);
    EXPECT_EQ(amy.value("id").toLongLong(), 7);
    EXPECT_EQ(amy.value("is_active").toLongLong(), 1);
    EXPECT_EQ(amy.value("email_address").toString(), R"({"home":"a@x","n":[1,2.5]})");
    // The value does not fit into 32 bits, so a narrower integer on the way to the column would
    // show here.
    EXPECT_EQ(amy.value("created_by").toLongLong(), 12345678901234);
    EXPECT_TRUE(amy.value("user_code").isNull());
    EXPECT_TRUE(amy.value("deleted_at").isNull());
    EXPECT_FALSE(amy.contains("unknown_member"));
    const auto &other = users.at(1);
    EXPECT_TRUE(other.value("username").isNull());
    EXPECT_EQ(other.value("is_active").toLongLong(), 0);
    EXPECT_EQ(other.value("password").toString(), R"(["a",null])");
    EXPECT_DOUBLE_EQ(query("SELECT code FROM school_periods").front().value("code").toDouble(), 2.5);
}

TEST_F(SyncServiceTest, ExamPasswordsAreStoredAsHashesOfTheTrimmedText) {
    // In a raw string \t stays two characters, and the JSON reader turns them into a tab, so the
    // password to hash is "open sesame" without the blanks and the tab around it. The number 1234
    // is hashed as the text "1234". Text made only of blanks counts as no password and becomes
    // NULL, like an empty or missing one.
    server.answers[kPaths.at(4).toLatin1()] = {
        200, QByteArray("application/json"),
        R"([{"id":1,"exam_password":"  open sesame \t","reopen_password":1234,"extension_password":"   "},
            {"id":2,"exam_password":"","reopen_password":null},
            {"id":3,"exam_password":"$2b$10$abcdefghijklmnopqrstuuD1cO0gF6h5XJb2N1SxXlxD5m8ZgF1ge"}])"};
    sync();
    const auto exams = query("SELECT id, exam_password, reopen_password, extension_password FROM exams ORDER BY id");
    ASSERT_EQ(exams.size(), 3u);
    const QString start = exams.at(0).value("exam_password").toString();
    const QString reopen = exams.at(0).value("reopen_password").toString();
    EXPECT_TRUE(start.startsWith("$2b$10$")) << start.toStdString();
    EXPECT_TRUE(bcryptVerify("open sesame", start));
    // bcryptVerify compares the text as given, so this failure proves that the trimming took place
    // before the hashing.
    EXPECT_FALSE(bcryptVerify("  open sesame \t", start));
    EXPECT_TRUE(reopen.startsWith("$2b$10$"));
    EXPECT_TRUE(bcryptVerify("1234", reopen));
    EXPECT_TRUE(exams.at(0).value("extension_password").isNull());
    EXPECT_TRUE(exams.at(1).value("exam_password").isNull());
    EXPECT_TRUE(exams.at(1).value("reopen_password").isNull());
    EXPECT_TRUE(exams.at(1).value("extension_password").isNull());
    // A value that already looks like a hash is still the teacher's text: it is hashed again.
    const QString rehashed = exams.at(2).value("exam_password").toString();
    EXPECT_NE(rehashed, "$2b$10$abcdefghijklmnopqrstuuD1cO0gF6h5XJb2N1SxXlxD5m8ZgF1ge");
    EXPECT_TRUE(bcryptVerify("$2b$10$abcdefghijklmnopqrstuuD1cO0gF6h5XJb2N1SxXlxD5m8ZgF1ge", rehashed));

    // Every run hashes anew with a fresh salt; a readable value left by an earlier version goes.
    test::waitFor(db->run([](platform::sqlite::Connection &c) {
        // Puts readable text where the hash was, to show that the next run does not keep a value
        // it finds.
        c.execute("UPDATE exams SET exam_password = 'open sesame' WHERE id = 1");
    }));
    sync();
    const QString again = query("SELECT exam_password FROM exams WHERE id = 1").front().value("exam_password").toString();
    // Two hashes of one password differ by their salt, so equality of passwords can be tested with
    // bcryptVerify alone and not by comparing the stored texts.
    EXPECT_NE(again, start);
    EXPECT_TRUE(bcryptVerify("open sesame", again));
}

TEST_F(SyncServiceTest, UnusableIdFailsTheRunAndChangesNothing) {
    server.answers[kPaths.at(0).toLatin1()] = {200, QByteArray("application/json"), R"([{"id":1,"username":"ann"}])"};
    sync();
    // Taken after the good run and in a fixed order, so that the entries can be compared pair by
    // pair later.
    const auto metadata = query("SELECT * FROM sync_metadata ORDER BY table_name");
    struct Case {
        const char *name;
        QByteArray record;
        QString message;
    };
    // true is refused as an id although it is stored as 1 in an ordinary column such as is_active;
    // a list is refused too, even if its one element is a whole number.
    const Case cases[] = {
        {"null", R"({"id":null,"username":"ann"})", "Invalid id in sync response for users: record 2 has no id"},
        {"absent", R"({"username":"ann"})", "Invalid id in sync response for users: record 2 has no id"},
        {"fraction", R"({"id":1.5})", "Invalid id in sync response for users: record 2 has an id that is not a whole number"},
        {"fraction as text", R"({"id":"1.5"})",
         "Invalid id in sync response for users: record 2 has an id that is not a whole number"},
        {"words", R"({"id":"abc"})", "Invalid id in sync response for users: record 2 has an id that is not a whole number"},
        {"true", R"({"id":true})", "Invalid id in sync response for users: record 2 has an id that is not a whole number"},
        {"a list", R"({"id":[3]})", "Invalid id in sync response for users: record 2 has an id that is not a whole number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: an id that SQLite would invent would add one more copy of the account per run.
        for (int run = 0; run < 2; ++run) {
            // A valid record stands before the bad one. It explains the "record 2" in the
            // messages, which count from 1, and it shows that bob is not stored either when a
            // later record fails.
            server.answers[kPaths.at(0).toLatin1()] = {200, QByteArray("application/json"),
                                                       R"([{"id":2,"username":"bob"},)" + c.record + "]"};
            EXPECT_EQ(failure(false), c.message);
        }
        const auto users = query("SELECT id, username FROM users");
        ASSERT_EQ(users.size(), 1u);
        EXPECT_EQ(users.front().value("username").toString(), "ann");
        const auto after = query("SELECT * FROM sync_metadata ORDER BY table_name");
        ASSERT_EQ(after.size(), metadata.size());
        // An unchanged synced_at shows that a failed run does not pass for a newer one.
        for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after.at(i).value("synced_at"), metadata.at(i).value("synced_at"));
    }
}

TEST_F(SyncServiceTest, IdsAreReadOneWayForWritingAndForTheDeletionPass) {
    // Creates the five rows without a term, so that a term found later can come from the second
    // run alone.
    server.answers[kPaths.at(4).toLatin1()] = {200, QByteArray("application/json"),
                                               R"([{"id":1},{"id":2},{"id":3},{"id":4},{"id":64}])"};
    sync();
    // The same exams, their ids spelled as texts or whole-valued numbers: each is the row it
    // names, written there and not marked deleted in the same run.
    server.answers[kPaths.at(4).toLatin1()] = {
        200, QByteArray("application/json"),
        R"([{"id":"1","term":"a"},{"id":" 2 ","term":"b"},{"id":3.0,"term":"c"},{"id":"4e0","term":"d"},
            {"id":"64.0","term":"e"}])"};
    sync();
    const auto exams = query("SELECT id, typeof(id) AS kind, term, deleted_at FROM exams ORDER BY id");
    ASSERT_EQ(exams.size(), 5u);
    const qint64 ids[] = {1, 2, 3, 4, 64};
    for (size_t i = 0; i < exams.size(); ++i) {
        EXPECT_EQ(exams.at(i).value("id").toLongLong(), ids[i]);
        EXPECT_EQ(exams.at(i).value("kind").toString(), "integer");
        // A term here proves that the second run wrote to the existing row: "4e0" was read as 4
        // and "64.0" as 64. If the deletion pass read ids in another way, it would miss them among
        // those sent and set deleted_at on rows just written.
        EXPECT_FALSE(exams.at(i).value("term").isNull());
        EXPECT_TRUE(exams.at(i).value("deleted_at").isNull()) << ids[i];
    }
}

TEST_F(SyncServiceTest, AnExamPasswordWithANulCharacterIsStoredAsNotConfigured) {
    server.answers[kPaths.at(4).toLatin1()] = {
        200, QByteArray("application/json"),
        R"([{"id":1,"exam_password":"nul-pass\u0000word","reopen_password":"again","extension_password":"\u0000"},
            {"id":2,"exam_password":"two"}])"};
    test::LogCapture logs;
    sync();
    const auto exams = query("SELECT * FROM exams ORDER BY id");
    ASSERT_EQ(exams.size(), 2u);
    EXPECT_TRUE(exams.at(0).value("exam_password").isNull());
    EXPECT_TRUE(exams.at(0).value("extension_password").isNull());
    EXPECT_TRUE(bcryptVerify("again", exams.at(0).value("reopen_password").toString()));
    EXPECT_TRUE(bcryptVerify("two", exams.at(1).value("exam_password").toString()));
    // bcrypt implementations commonly take a password to end at its first NUL, so a hash of this
    // text could have accepted "nul-pass" alone. With NULL stored, that shortened form does not
    // match.
    EXPECT_FALSE(storedPasswordMatches(exams.at(0).value("exam_password"), QStringLiteral("nul-pass")));
    const QString logged = logs.messages("veltra.sync").join(u'\n');
    EXPECT_TRUE(logged.contains("The exam_password of exam 1 holds a NUL character")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("The extension_password of exam 1 holds a NUL character")) << logged.toStdString();
    // The log names the column and the exam, which is enough to find the entry, and leaves out the
    // password itself.
    EXPECT_FALSE(logs.text().contains("nul-pass")) << logs.text().toStdString();
}

// bcrypt reads the first 72 bytes of a password; hashing and checking must read it alike, or a
// long teacher password never opens its exam.
TEST_F(SyncServiceTest, ALongTeacherPasswordStillOpensItsExam) {
    const QString longPassword = QString::fromUtf8("Prüfung-") + QString(90, u'x');  // 99 bytes in UTF-8
    server.answers[kPaths.at(4).toLatin1()] = {
        200, QByteArray("application/json"), R"([{"id":1,"exam_password":")" + longPassword.toUtf8() + R"("}])"};
    sync();
    const QVariant stored = query("SELECT exam_password FROM exams").front().value("exam_password");
    EXPECT_TRUE(storedPasswordMatches(stored, longPassword));
    // Unlike bcryptVerify, storedPasswordMatches trims what was typed, in line with the trimming
    // before the hash.
    EXPECT_TRUE(storedPasswordMatches(stored, QStringLiteral("  ") + longPassword + QStringLiteral(" ")));
    // 60 characters are 61 bytes here, since ü takes two. The cut has to stay below the 72 bytes
    // that bcrypt reads, or the two passwords could not be told apart.
    EXPECT_FALSE(storedPasswordMatches(stored, longPassword.left(60)));
}

TEST_F(SyncServiceTest, AFullDiskFailsTheRunAndLeavesTheFileAsItWas) {
    test::FullDisk disk;  // before the file is opened
    server.answers[kPaths.at(0).toLatin1()] = {200, QByteArray("application/json"), R"([{"id":1,"username":"ann"}])"};
    sync();
    // Joins all values of both tables into one text, so a changed row, an added row or a new
    // synced_at would alter it.
    const auto everything = [this] {
        QString text;
        for (const char *table : {"users", "sync_metadata"})
            for (const auto &row : query(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QString::fromLatin1(table))))
                for (int i = 0; i < row.size(); ++i) text += row.at(i).toString() + u';';
        return text;
    };
    const QString before = everything();
    server.answers[kPaths.at(0).toLatin1()] = {200, QByteArray("application/json"), R"([{"id":2,"username":"bob"}])"};
    test::LogCapture logs;
    disk.setFull(true);
    // Any standard exception will do here, as the point is the state of the file and the log line
    // checked below.
    EXPECT_THROW(sync(), std::exception);
    disk.setFull(false);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(logs.messages("veltra.sync").filter("database or disk is full").size(), 1) << logs.text().toStdString();
    // The server still offers bob, so the same service and connection must be able to complete the
    // run that failed before.
    sync();
    EXPECT_EQ(query("SELECT id FROM users WHERE id = 2").size(), 1u) << "the next run with space writes";
}

TEST_F(SyncServiceTest, EveryFailureLogsItsCauseWithoutSecrets) {
    struct Case {
        const char *name;
        QString env;
        QString cause;
    };
    const Case cases[] = {
        {"no address", QStringLiteral("API_KEY=sekrit-key-42\n"), "fetching users"},
        {"wrong key", QStringLiteral("API_BASE_URL=%1\nAPI_KEY=sekrit-key-42\n").arg(server.baseUrl()), "status 401"},
    };
    // Set once for both cases: without an address the first case fails before it reaches the
    // server, and the second gets the 401.
    server.answers[kPaths.at(0).toLatin1()] = {401, QByteArray("application/json"), R"({"error":"bad key"})"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the env text directly, because useEnv would add an address and spoil the first
        // case.
        test::loadEnv(c.env);
        // A new capture per case keeps the count of one log line from including lines of the case
        // before.
        test::LogCapture logs;
        const QString message = failure();
        const QStringList logged = logs.messages("veltra.sync");
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.front().contains(c.cause, Qt::CaseInsensitive)) << logged.front().toStdString();
        // The log line has to contain the message the caller received, so that the two can be
        // matched when a failure is looked into.
        EXPECT_TRUE(logged.front().contains(message)) << logged.front().toStdString();
        EXPECT_FALSE(logs.text().contains("sekrit")) << logs.text().toStdString();
    }
}

}  // namespace
