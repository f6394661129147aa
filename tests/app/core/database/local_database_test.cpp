#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace veltra;
using veltra::test::SandboxEnvironment;

namespace {

// Returns void because a fatal gtest assertion leaves the function with a plain return. A failed
// open therefore ends this helper and marks the test failed, but the calling test goes on.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened reads as empty, so a match with known, non-empty bytes also proves
// that the file is still there.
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
    // The tests recognise this row by its 12 minutes. The path must not hold the table yet, or
    // CREATE TABLE fails. Setting user_version matters as well: SQLite starts a file at 0, and
    // without the 1 the file would not look like one left by version 1.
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

// Ordering by rowid lists the tables as they were created, so a caller can check the order as well
// as the names. The tables SQLite keeps for itself are left out.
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
    // A null leaves the key out of the env, which is not the same as a blank value: a missing
    // directory name gives the default directories, a blank one gives none at all, while a blank
    // file name falls back to the default. In the second row both kinds of slash separate, and
    // empty or blank parts vanish. In the last row only the outer blanks go, so "one " and " two"
    // keep their inner ones.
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
        // Asking for the path is enough to create the directory; no database has been opened at
        // this point.
        EXPECT_TRUE(QFileInfo(path).absoluteDir().exists());
    }
}

TEST(LocalDatabaseTest, AbsoluteXdgDataHomeIsPreferredAndARelativeOneIgnored) {
    SandboxEnvironment sandbox;
    const QString xdg = QDir(sandbox.root()).filePath(QStringLiteral("xdg"));
    const QString fallback = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral(".local/share"));
    // A relative value would tie the data to the current working directory, so it is passed over
    // in favour of .local/share under HOME.
    const struct {
        QString value;
        QString expected;
    } cases[] = {{xdg, xdg}, {QStringLiteral("relative/data"), fallback}, {QStringLiteral("./data"), fallback}};
    for (const auto &c : cases) {
        qputenv("XDG_DATA_HOME", c.value.toUtf8());
        EXPECT_EQ(LocalDatabase::platformDataDirectory(), c.expected) << c.value.toStdString();
    }
    // Environment variables belong to the process and not to the test, so the last value must not
    // stay behind for whatever runs next.
    qunsetenv("XDG_DATA_HOME");
}

// Keeps the group and other bits alone, so an empty result means that nobody but the owner has
// access.
QFile::Permissions othersOf(const QString &path) {
    return QFile::permissions(path) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::WriteOther | QFile::ExeOther);
}

TEST(LocalDatabaseTest, DirectoriesAndFilesAreForTheOwnerAlone) {
    SandboxEnvironment sandbox;
    {
        LocalDatabase db;
        const QString path = veltra::test::waitFor(db.databasePath());
        veltra::test::waitFor(db.database());
        // The file's directory and the one above it are both checked, since closing the inner one
        // alone would still let others list the outer one.
        for (const QString &dir : {QFileInfo(path).absolutePath(), QFileInfo(QFileInfo(path).absolutePath()).absolutePath()})
            EXPECT_EQ(othersOf(dir), QFile::Permissions()) << dir.toStdString();
        EXPECT_EQ(othersOf(path), QFile::Permissions());
        // A write leaves a journal behind while it runs; it gets the file's mode.
        const auto journal = veltra::test::waitFor(db.transaction([path](platform::sqlite::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO app_metadata (key, value) VALUES ('k', 'v')"));
            const QString journalPath = path + QStringLiteral("-journal");
            // Existence is reported next to the mode, because a missing journal would show no
            // foreign permissions either and would pass the second check for the wrong reason.
            return std::make_pair(QFileInfo::exists(journalPath), othersOf(journalPath));
        }));
        EXPECT_TRUE(journal.first);
        EXPECT_EQ(journal.second, QFile::Permissions());
    }
    // A file left readable by everyone, with a companion, is tightened at the next opening.
    SandboxEnvironment second;
    const QString path = veltra::test::waitFor(LocalDatabase().databasePath());
    writeVersionOneFile(path);
    writeFile(path + QStringLiteral("-shm"), QByteArray());
    // The wide mode is set explicitly, since the umask of the machine may already have made the
    // new files private and the test would then prove nothing.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, open));
    ASSERT_TRUE(QFile::setPermissions(path + QStringLiteral("-shm"), open));
    LocalDatabase db;
    veltra::test::waitFor(db.database());
    EXPECT_EQ(othersOf(path), QFile::Permissions());
    EXPECT_EQ(othersOf(path + QStringLiteral("-shm")), QFile::Permissions());
}

TEST(LocalDatabaseTest, NewFileGetsAllTablesAndNoUpgradeRecord) {
    SandboxEnvironment sandbox;
    LocalDatabase db;
    // The sixteen tables in their order, then what came later.
    const QStringList expected = {"app_metadata", "sync_metadata", "users", "students", "class_list",
                                  "class_list_students", "exams", "exam_items", "school_periods", "school_years",
                                  "student_credentials", "remembered_credentials", "exam_attempts",
                                  "exam_attempt_items", "responses_log", "submission_outbox",
                                  "pending_credential_removals"};
    EXPECT_EQ(tableNames(db), expected);
    const auto info = veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
        return std::make_tuple(c.userVersion(), c.query(QStringLiteral("SELECT * FROM app_metadata")).size(),
                               c.query(QStringLiteral("PRAGMA foreign_keys")).front().at(0).toInt());
    }));
    // A new file starts at the configured version, and app_metadata stays empty because
    // last_database_upgrade is written for a real upgrade only. Foreign keys are asked for because
    // SQLite switches them per connection and normally leaves them off.
    EXPECT_EQ(std::get<0>(info), 1);
    EXPECT_EQ(std::get<1>(info), 0u);
    EXPECT_EQ(std::get<2>(info), 1);
    // Schema steps are idempotent.
    veltra::test::waitFor(db.transaction([](platform::sqlite::Connection &c) {
        // Runs both steps again on a finished schema. There is no expectation to write: an SQL
        // error would come out of waitFor as an exception and fail the test.
        AppDatabaseSchema::createAll(c);
        AppDatabaseSchema::migrate(c);
    }));
    // The question order of one attempt cannot hold the same position twice.
    EXPECT_THROW(veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
                     const QString sql = QStringLiteral("INSERT INTO exam_attempt_items (user_id, classlist_id, exam_id, "
                                                        "exam_item_id, item_order) VALUES (?, ?, ?, ?, ?)");
                     // Both rows give attempt (1, 1, 1) the position 0, with the different items
                     // 10 and 11, so the clash lies in the position and not in the item.
                     c.execute(sql, {1, 1, 1, 10, 0});
                     c.execute(sql, {1, 1, 1, 11, 0});
                 })),
                 platform::sqlite::SqliteError);
}

TEST(LocalDatabaseTest, UpgradeAddsTablesAndColumnsAndKeepsRows) {
    SandboxEnvironment sandbox(QStringLiteral("DATABASE_VERSION=2"));
    const QString path = veltra::test::waitFor(LocalDatabase().databasePath());
    // The old file has to be in place before db is first used, for that access finds version 1
    // below the configured 2 and upgrades.
    writeVersionOneFile(path);
    LocalDatabase db;
    // The old file held exam_attempts alone, so the other sixteen tables come from the upgrade.
    EXPECT_EQ(tableNames(db).size(), 17);
    const auto row = veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
        return c.query(QStringLiteral("SELECT * FROM exam_attempts")).front();
    }));
    EXPECT_EQ(row.value(QStringLiteral("minutes_used")).toInt(), 12);
    EXPECT_EQ(row.value(QStringLiteral("reopen_minutes")).toLongLong(), 0);
    EXPECT_EQ(row.value(QStringLiteral("extension_minutes")).toLongLong(), 0);
    // Asks whether the column exists, not what it holds, since a row from before the upgrade may
    // well have null here.
    EXPECT_TRUE(row.contains(QStringLiteral("permit_number")));
    EXPECT_TRUE(row.contains(QStringLiteral("extension_started_at")));
    const auto meta = veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
        return c.query(QStringLiteral("SELECT value, updated_at FROM app_metadata WHERE key = ?"),
                       {QStringLiteral("last_database_upgrade")});
    }));
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(meta[0].value(QStringLiteral("value")).toString(), QStringLiteral("1->2"));
    // The dot shows that the time is stored with a fraction of a second.
    EXPECT_TRUE(meta[0].value(QStringLiteral("updated_at")).toString().contains(u'.'));
}

TEST(LocalDatabaseTest, LegacyFileIsCopiedOnceAndLeftInPlace) {
    SandboxEnvironment sandbox;
    const QString legacy = QDir(sandbox.workDir()).filePath(QStringLiteral("databases/veltra_exam.db"));
    writeVersionOneFile(legacy);
    writeFile(legacy + QStringLiteral("-wal"), QByteArray());
    // The bytes are taken before any LocalDatabase exists, so the comparison at the end covers the
    // copying, the opening and the upgrade together.
    const QByteArray before = readFile(legacy);
    {
        // The block closes the connection before the legacy file is compared, so a write made on
        // closing would be noticed too.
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

TEST(LocalDatabaseTest, LegacyCarryOverIsAllOrNothing) {
    SandboxEnvironment sandbox;
    const QString legacy = QDir(sandbox.workDir()).filePath(QStringLiteral("databases/veltra_exam.db"));
    writeVersionOneFile(legacy);
    // A companion that cannot be copied: a directory in its place.
    QDir().mkpath(legacy + QStringLiteral("-wal"));
    LocalDatabase db;
    const QString path = veltra::test::waitFor(db.databasePath());
    // A main file copied without its -wal could lack committed rows. It would also count as an
    // existing file from then on, and an existing file is not replaced, so the missing rows would
    // stay missing. The whole opening therefore has to fail.
    EXPECT_ANY_THROW(veltra::test::waitFor(db.database()));
    EXPECT_FALSE(QFileInfo::exists(path)) << "no main file without its companions";
    // Hidden entries are listed too, so that a temporary copy under a dotted name would not go
    // unnoticed.
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();

    // Once the companion can be read, the next opening carries everything over.
    QDir(legacy + QStringLiteral("-wal")).removeRecursively();
    writeFile(legacy + QStringLiteral("-wal"), QByteArray());
    writeFile(legacy + QStringLiteral("-journal"), QByteArray());
    // The copy is called directly instead of through an opening, because SQLite may remove an
    // empty -wal or -journal when it opens the file, and the checks below need to see both.
    LocalDatabase::copyLegacyDatabaseIfNeeded(path);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        EXPECT_TRUE(QFileInfo::exists(path + suffix)) << suffix.toStdString();
        EXPECT_EQ(othersOf(path + suffix), QFile::Permissions()) << suffix.toStdString();
    }
    // The legacy file had no -shm, so none may appear beside the copy.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
}

TEST(LocalDatabaseTest, ALegacyFileIsCarriedOverOnlyWhenItAndItsFolderAreTheUsersAlone) {
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char *name;
        mode_t folderMode;
        mode_t fileMode;
        uid_t fileOwner;  // 0: the user running the test
        uid_t walOwner;   // of the -wal file beside it; 0: the user
        const char *why;  // nullptr: carried over
    };
    const Case cases[] = {
        {"the user's own, in the user's own folder", 0755, 0644, 0, 0, nullptr},
        {"planted by another user", 0755, 0644, kNobody, 0, "its file belongs to another user (uid 65534)"},
        {"beside a -wal of another user", 0755, 0644, 0, kNobody, "its -wal file belongs to another user (uid 65534)"},
        {"in a folder everyone can write to", 0777, 0644, 0, 0, "other users can write to its folder"},
        {"in a shared folder such as /tmp", 01777, 0644, 0, 0, "other users can write to its folder"},
        {"that the group can write to", 0755, 0664, 0, 0, "other users can write to its file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SandboxEnvironment sandbox;
        const QString folder = QDir(sandbox.workDir()).filePath(QStringLiteral("databases"));
        const QString legacy = folder + QStringLiteral("/veltra_exam.db");
        writeVersionOneFile(legacy);
        writeFile(legacy + QStringLiteral("-wal"), QByteArray());
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(legacy).constData(), c.fileMode), 0);
        if ((c.fileOwner && ::chown(QFile::encodeName(legacy).constData(), c.fileOwner, -1) != 0) ||
            (c.walOwner && ::chown(QFile::encodeName(legacy + "-wal").constData(), c.walOwner, -1) != 0))
            GTEST_SKIP() << "cannot give a file to another user here (not root?)";

        test::LogCapture logs;
        LocalDatabase db;
        const QString path = veltra::test::waitFor(db.databasePath());
        veltra::test::waitFor(db.database());
        const int attempts = veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
            return c.query(QStringLiteral("SELECT COUNT(*) FROM exam_attempts")).front().at(0).toInt();
        }));
        const QStringList logged = logs.messages(QStringLiteral("veltra.database"));
        if (!c.why) {
            EXPECT_EQ(attempts, 1) << "the legacy rows were carried over";
            EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
            continue;
        }
        EXPECT_EQ(attempts, 0) << "a new, empty database";
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        EXPECT_TRUE(QFileInfo::exists(legacy)) << "left where it is";
        EXPECT_EQ(logged, QStringList{QStringLiteral("The database file of an earlier version at %1 is not carried over: %2")
                                          .arg(legacy, QLatin1String(c.why))});
    }
}

TEST(LocalDatabaseTest, AFileOfTheCurrentVersionGainsTheLaterTablesAndIndexes) {
    SandboxEnvironment sandbox;
    const auto objects = [](LocalDatabase &db) {
        return veltra::test::waitFor(db.run([](platform::sqlite::Connection &c) {
            QStringList names;
            for (const auto &r : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE name IN "
                                                        "('pending_credential_removals', 'exam_items_exam_id', "
                                                        "'exams_classlist_id', 'class_list_students_student_id')")))
                names << r.value(QStringLiteral("name")).toString();
            names.sort();
            return names;
        }));
    };
    const QStringList later = {"class_list_students_student_id", "exam_items_exam_id", "exams_classlist_id",
                               "pending_credential_removals"};
    QString path;
    {
        LocalDatabase db;
        path = veltra::test::waitFor(db.databasePath());
        EXPECT_EQ(objects(db), later);
    }
    // As an earlier version left it (the sixteen tables only, at the same schema version), and
    // with one of them missing.
    for (const char *drop : {"DROP INDEX exam_items_exam_id; DROP INDEX exams_classlist_id; "
                             "DROP INDEX class_list_students_student_id; DROP TABLE pending_credential_removals;",
                             "DROP INDEX exams_classlist_id;"}) {
        SCOPED_TRACE(drop);
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, drop, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        LocalDatabase reopened;
        EXPECT_EQ(objects(reopened), later);
    }
}

TEST(LocalDatabaseTest, ExistingFileIsNotReplacedByLegacyFile) {
    SandboxEnvironment sandbox;
    const QString path = veltra::test::waitFor(LocalDatabase().databasePath());
    writeVersionOneFile(path);
    const QString legacy = QDir(sandbox.workDir()).filePath(QStringLiteral("databases/veltra_exam.db"));
    // A copy would leave exactly these bytes at path, which is what the comparison below looks
    // for.
    writeFile(legacy, "not used");
    LocalDatabase::copyLegacyDatabaseIfNeeded(path);
    EXPECT_NE(readFile(path), QByteArray("not used"));
}

TEST(LocalDatabaseTest, FileThatIsNotSqliteFailsUntouchedAndIsRetried) {
    SandboxEnvironment sandbox;
    LocalDatabase db;
    const QString path = veltra::test::waitFor(db.databasePath());
    // Longer than the 100-byte header of a SQLite file and without its signature, so SQLite
    // recognises it as foreign instead of treating it as new and empty.
    const QByteArray garbage(4096, 'x');
    writeFile(path, garbage);
    try {
        veltra::test::waitFor(db.database());
        ADD_FAILURE() << "a file that is not a database opened";
    } catch (const DatabaseOpenError &e) {
        EXPECT_EQ(e.stage(), DatabaseOpenError::Stage::open);
        EXPECT_EQ(e.path(), path);
        // SQLite reads the header with the first statement and not when the file is opened, which
        // is why the text says "step" although the stage is still open.
        EXPECT_STREQ(e.what(), "step: file is not a database");
    }
    EXPECT_EQ(readFile(path), garbage) << "a file that is not a database is never overwritten";
    // The failed opening left no connection behind: once the file is fixed, the next access opens.
    QFile::remove(path);
    // The same LocalDatabase is used again on purpose: a remembered failure or a half-open
    // connection would show here.
    EXPECT_NO_THROW(veltra::test::waitFor(db.database()));
}

TEST(LocalDatabaseTest, OpensOnceAndHandsOutTheSameDatabaseEveryTime) {
    SandboxEnvironment sandbox;
    LocalDatabase db;
    const auto first = veltra::test::waitFor(db.database());
    const auto second = veltra::test::waitFor(db.database());
    ASSERT_NE(first, nullptr);
    // Compares the identity of the two results, not their content; two connections to one file
    // would differ here.
    EXPECT_EQ(first, second) << "the second access must not open the file again";
}

}  // namespace
