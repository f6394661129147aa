#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

using namespace veltra;
using veltra::test::SandboxEnvironment;

namespace {

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a file as an earlier version left it: version 1, exam_attempts without the later
// columns, one attempt row.
void writeVersionOneFile(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const char *sql =
        "CREATE TABLE exam_attempts (user_id INTEGER NOT NULL, classlist_id INTEGER NOT NULL, exam_id INTEGER NOT NULL,"
        " exam_status_id INTEGER NOT NULL DEFAULT 0, transmission_status_id INTEGER NOT NULL DEFAULT 0,"
        " minutes_used INTEGER NOT NULL DEFAULT 0, started_at TEXT, closed_at TEXT, submitted_at TEXT, updated_at TEXT,"
        " PRIMARY KEY (user_id, classlist_id, exam_id));"
        "INSERT INTO exam_attempts (user_id, classlist_id, exam_id, minutes_used) VALUES (7, 8, 9, 12);"
        "PRAGMA user_version = 1;";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

QStringList tableNames(LocalDatabase &db) {
    return veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
        QStringList names;
        for (const auto &r : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                    "AND name NOT LIKE 'sqlite_%' ORDER BY rowid")))
            names << r.value(QStringLiteral("name")).toString();
        return names;
    }));
}

TEST(LocalDatabaseTest, DirectoryAndFileNameRules) {
    const struct {
        const char *directoryName;
        const char *databaseName;
        const char *expectedRelative;
    } cases[] = {
        {nullptr, nullptr, "VORN/ExamRuntime/runtime_state.bin"},
        {"/a//b\\c/ /d", "x.db", "a/b/c/d/x.db"},
        {"  ", "  ", "runtime_state.bin"},
        {" one / two ", "y.db", "one / two/y.db"},
    };
    for (const auto &c : cases) {
        QString env = QStringLiteral("APP_NAME=Test\n");
        if (c.directoryName) env += QStringLiteral("DATABASE_DIRECTORY_NAME=\"%1\"\n").arg(QString::fromUtf8(c.directoryName));
        if (c.databaseName) env += QStringLiteral("DATABASE_NAME=\"%1\"\n").arg(QString::fromUtf8(c.databaseName));
        SandboxEnvironment sandbox(env);
        const QString path = veltra::test::waitFor(LocalDatabase().databasePath());
        EXPECT_EQ(path.toStdString(), QDir(sandbox.dataHome()).filePath(QString::fromUtf8(c.expectedRelative)).toStdString());
        EXPECT_TRUE(QFileInfo(path).absoluteDir().exists());
    }
}

TEST(LocalDatabaseTest, XdgDataHomeIsPreferred) {
    SandboxEnvironment sandbox;
    const QString xdg = QDir(sandbox.root()).filePath(QStringLiteral("xdg"));
    qputenv("XDG_DATA_HOME", xdg.toUtf8());
    EXPECT_EQ(LocalDatabase::platformDataDirectory(), xdg);
    qunsetenv("XDG_DATA_HOME");
}

TEST(LocalDatabaseTest, NewFileGetsAllTablesAndNoUpgradeRecord) {
    SandboxEnvironment sandbox;
    LocalDatabase db;
    const QStringList expected = {"app_metadata", "sync_metadata", "users", "students", "class_list",
                                  "class_list_students", "exams", "exam_items", "school_periods", "school_years",
                                  "student_credentials", "remembered_credentials", "exam_attempts",
                                  "exam_attempt_items", "responses_log", "submission_outbox"};
    EXPECT_EQ(tableNames(db), expected);
    const auto info = veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
        return std::make_tuple(c.userVersion(), c.query(QStringLiteral("SELECT * FROM app_metadata")).size(),
                               c.query(QStringLiteral("PRAGMA foreign_keys")).front().at(0).toInt());
    }));
    EXPECT_EQ(std::get<0>(info), 1);
    EXPECT_EQ(std::get<1>(info), 0u);
    EXPECT_EQ(std::get<2>(info), 1);
    // Schema steps are idempotent.
    veltra::test::waitFor(db.transaction([](platform::sqlite::Connection &c) {
        AppDatabaseSchema::createAll(c);
        AppDatabaseSchema::migrate(c);
    }));
    // The question order of one attempt cannot hold the same position twice.
    EXPECT_THROW(veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
                     const QString sql = QStringLiteral("INSERT INTO exam_attempt_items (user_id, classlist_id, exam_id, "
                                                        "exam_item_id, item_order) VALUES (?, ?, ?, ?, ?)");
                     c.execute(sql, {1, 1, 1, 10, 0});
                     c.execute(sql, {1, 1, 1, 11, 0});
                 })),
                 platform::sqlite::SqliteError);
}

TEST(LocalDatabaseTest, UpgradeAddsTablesAndColumnsAndKeepsRows) {
    SandboxEnvironment sandbox(QStringLiteral("DATABASE_VERSION=2"));
    const QString path = veltra::test::waitFor(LocalDatabase().databasePath());
    writeVersionOneFile(path);
    LocalDatabase db;
    EXPECT_EQ(tableNames(db).size(), 16);
    const auto row = veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
        return c.query(QStringLiteral("SELECT * FROM exam_attempts")).front();
    }));
    EXPECT_EQ(row.value(QStringLiteral("minutes_used")).toInt(), 12);
    EXPECT_EQ(row.value(QStringLiteral("reopen_minutes")).toLongLong(), 0);
    EXPECT_EQ(row.value(QStringLiteral("extension_minutes")).toLongLong(), 0);
    EXPECT_TRUE(row.contains(QStringLiteral("permit_number")));
    EXPECT_TRUE(row.contains(QStringLiteral("extension_started_at")));
    const auto meta = veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
        return c.query(QStringLiteral("SELECT value, updated_at FROM app_metadata WHERE key = ?"),
                       {QStringLiteral("last_database_upgrade")});
    }));
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(meta[0].value(QStringLiteral("value")).toString(), QStringLiteral("1->2"));
    EXPECT_TRUE(meta[0].value(QStringLiteral("updated_at")).toString().contains(u'.'));
}

TEST(LocalDatabaseTest, LegacyFileIsCopiedOnceAndLeftInPlace) {
    SandboxEnvironment sandbox;
    const QString legacy = QDir(sandbox.workDir()).filePath(QStringLiteral("databases/veltra_exam.db"));
    writeVersionOneFile(legacy);
    writeFile(legacy + QStringLiteral("-wal"), QByteArray());
    const QByteArray before = readFile(legacy);
    {
        LocalDatabase db;
        const QString path = veltra::test::waitFor(db.databasePath());
        veltra::test::waitFor(db.database());
        EXPECT_TRUE(QFileInfo::exists(path));
        const auto minutes = veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
            return c.query(QStringLiteral("SELECT minutes_used FROM exam_attempts")).front().at(0).toInt();
        }));
        EXPECT_EQ(minutes, 12) << "the legacy rows were carried over";
    }
    EXPECT_EQ(readFile(legacy), before) << "the legacy file is never changed";
    EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral("-wal")));
}

TEST(LocalDatabaseTest, ExistingFileIsNotReplacedByLegacyFile) {
    SandboxEnvironment sandbox;
    const QString path = veltra::test::waitFor(LocalDatabase().databasePath());
    writeVersionOneFile(path);
    const QString legacy = QDir(sandbox.workDir()).filePath(QStringLiteral("databases/veltra_exam.db"));
    writeFile(legacy, "not used");
    LocalDatabase::copyLegacyDatabaseIfNeeded(path);
    EXPECT_NE(readFile(path), QByteArray("not used"));
}

TEST(LocalDatabaseTest, FileThatIsNotSqliteFailsUntouchedAndIsRetried) {
    SandboxEnvironment sandbox;
    LocalDatabase db;
    const QString path = veltra::test::waitFor(db.databasePath());
    const QByteArray garbage(4096, 'x');
    writeFile(path, garbage);
    EXPECT_THROW(veltra::test::waitFor(db.database()), platform::sqlite::SqliteError);
    EXPECT_EQ(readFile(path), garbage) << "a file that is not a database is never overwritten";
    // The failed opening left no connection behind: once the file is fixed, the next access opens.
    QFile::remove(path);
    EXPECT_NO_THROW(veltra::test::waitFor(db.database()));
}

TEST(LocalDatabaseTest, OpensOnceAndHandsOutTheSameDatabaseEveryTime) {
    SandboxEnvironment sandbox;
    LocalDatabase db;
    const auto first = veltra::test::waitFor(db.database());
    const auto second = veltra::test::waitFor(db.database());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second) << "the second access must not open the file again";
}

}  // namespace
