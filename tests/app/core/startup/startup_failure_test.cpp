#include "core/database/local_database.h"
#include "main.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <functional>
#include <cstdio>
#include <optional>

#include <sqlite3.h>
#include <unistd.h>

using namespace veltra;
using veltra::test::SandboxEnvironment;

namespace {

using Stage = DatabaseOpenError::Stage;
using Kind = StartupFailure::Kind;

// What must survive a failed start: every byte and the modification time.
struct FileState {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState &) const = default;
};

// Returns nullopt when the file cannot be opened, which includes a file that does not exist.
std::optional<FileState> stateOf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return FileState{f.readAll(), QFileInfo(path).lastModified()};
}

// ASSERT_TRUE returns from this helper alone, so the calling test goes on after a failure. The
// local QFile closes on return, which puts the content in place before the caller continues.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Uses SQLite directly, so a database can be prepared without running the application's own
// creation or upgrade steps. Opening creates the file when it is absent.
void runSql(const QString &path, const char *sql) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// QProcess::execute waits for the program and returns a negative value if it cannot start or
// crashes, so a missing tool counts as failure too.
bool run(const QString &program, const QStringList &args) {
    return QProcess::execute(program, args) == 0;
}

// A mount over dir for the length of a case; only root may mount.
class Mount {
public:
    bool mount(const QStringList &args, const QString &dir) {
        if (::geteuid() != 0 || !run(QStringLiteral("mount"), args + QStringList{dir})) return false;
        // Set only after a successful mount, so the destructor never unmounts something this
        // object did not mount.
        dir_ = dir;
        return true;
    }
    ~Mount() {
        if (!dir_.isEmpty()) run(QStringLiteral("umount"), {dir_});
    }

private:
    QString dir_;
};

struct DatabaseCase {
    const char *name;
    const char *env;
    // Prepares the machine; returns false when it cannot here (the case is then skipped).
    std::function<bool(const QString &folder, const QString &file, Mount &)> prepare;
    Stage stage;
    // Chooses which path the error must name: the folder when the location itself is unusable,
    // otherwise the database file.
    bool pathIsFolder;
    const char *cause;
};

TEST(StartupFailureTest, EachDatabaseFailureNamesItsStageAndPathAndLeavesTheFileAlone) {
    const DatabaseCase cases[] = {
        {"a file of random bytes", "",
         [](const QString &, const QString &file, Mount &) {
             QByteArray noise(4096, '\0');
             // fillRange counts 32-bit words, not bytes: 4096 / 4 = 1024 words fill the whole
             // array.
             QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
             writeFile(file, noise);
             return true;
         },
         Stage::open, false, "file is not a database"},
        {"an upgrade that fails", "DATABASE_VERSION=2",
         [](const QString &, const QString &file, Mount &) {
             // The stored version 1 against the configured 2 forces an upgrade, and the view
             // occupies the name app_metadata, which makes it fail. The row in answers_kept stands
             // for user data that must survive.
             runSql(file, "CREATE TABLE answers_kept (text TEXT); INSERT INTO answers_kept VALUES ('unsent');"
                          "CREATE VIEW app_metadata AS SELECT 1 AS key, 2 AS value, 3 AS updated_at;"
                          "PRAGMA user_version = 1;");
             return true;
         },
         Stage::upgrade, false, "app_metadata"},
        {"a file where the folder should be", "",
         [](const QString &folder, const QString &, Mount &) {
             // The parent of the folder, VORN, becomes a plain file, so ExamRuntime cannot be
             // created beneath it.
             writeFile(QFileInfo(folder).absolutePath(), "in the way");
             return true;
         },
         Stage::directory, true, "cannot create directory"},
        {"a read-only folder holding the database", "",
         [](const QString &folder, const QString &file, Mount &mount) {
             runSql(file, "CREATE TABLE answers_kept (text TEXT); INSERT INTO answers_kept VALUES ('unsent');");
             // Binds the folder onto itself read-only, after the database was written. Permission
             // bits would not do, because root, who is needed for mounting, bypasses them.
             return mount.mount({QStringLiteral("--bind"), QStringLiteral("-o"), QStringLiteral("ro"), folder}, folder);
         },
         Stage::directory, true, "the folder is not writable for this user"},
        {"a full disk when the file is made", "",
         [](const QString &folder, const QString &, Mount &mount) {
             QDir().mkpath(folder);
             // The folder exists and accepts a file, but 4 KiB is too little for a new database,
             // so the failure comes at creation and not at the folder check.
             return mount.mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                 QStringLiteral("size=4k"), QStringLiteral("tmpfs")},
                                folder);
         },
         Stage::create, false, "database or disk is full"},
    };
    for (const DatabaseCase &c : cases) {
        SCOPED_TRACE(c.name);
        SandboxEnvironment sandbox(QStringLiteral("APP_NAME=Test\n") + QString::fromUtf8(c.env));
        const QString folder = QDir(sandbox.dataHome()).filePath(QStringLiteral("VORN/ExamRuntime"));
        const QString file = QDir(folder).filePath(QStringLiteral("runtime_state.bin"));
        // Declared between the sandbox and the database: locals are destroyed in reverse, so the
        // database goes first, then the mount, and the sandbox folder last.
        Mount mount;
        if (!c.prepare(folder, file, mount)) {
            std::printf("[ SKIPPED  ] %s: needs root\n", c.name);
            continue;
        }
        // Taken after the preparation, so only changes made by the attempt to open count.
        const auto before = stateOf(file);
        LocalDatabase db;
        try {
            veltra::test::waitFor(db.database());
            ADD_FAILURE() << "opened";
        } catch (const DatabaseOpenError &e) {
            EXPECT_EQ(e.stage(), c.stage);
            EXPECT_EQ(e.path(), c.pathIsFolder ? folder : file);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.cause))) << e.what();
        }
        // Where no database existed beforehand, as with the blocked folder or the full disk, there
        // is nothing to compare. Otherwise a deleted file fails as well, since nullopt differs
        // from a stored state.
        if (before) {
            EXPECT_TRUE(stateOf(file) == before) << "the file was changed";
        }
    }
}

// The failures before the database, as start-up reports them.
TEST(StartupFailureTest, SettingsFailuresNameTheSettingsFile) {
    const struct {
        const char *name;
        const char *env;  // nullptr: no file
        Kind kind;
        const char *sentence;
    } cases[] = {
        {"missing", nullptr, Kind::settingsMissing, "The settings file of this program is missing."},
        {"empty", " \n\n", Kind::settingsEmpty, "The settings file of this program is empty."},
        {"insecure server address", "API_BASE_URL=http://school.example/", Kind::insecureServerAddress,
         "The school server address in the settings file is not secure."},
        {"unknown school time zone", "SCHOOL_TIME_ZONE=Europe/Berln", Kind::unknownTimeZone,
         "The school time zone in the settings file is not known."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SandboxEnvironment sandbox;
        const QString path = environmentFilePath();
        QFile::remove(path);
        if (c.env) writeFile(path, c.env);
        try {
            veltra::test::waitFor(veltra::main({}));
            ADD_FAILURE() << "started";
        } catch (const StartupFailure &e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.sentence(), QString::fromUtf8(c.sentence));
            EXPECT_EQ(e.path(), path);
            EXPECT_FALSE(e.cause().isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(QDir(sandbox.dataHome()).filePath(QStringLiteral("VORN"))))
            << "no database folder before the settings are sound";
    }
}

}  // namespace
