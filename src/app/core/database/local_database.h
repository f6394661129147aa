#pragma once

#include "platform/sqlite/database.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

namespace veltra {

// An opening that failed, with the file or folder it concerns and how far it got: start-up
// shows both to the school's IT.
class DatabaseOpenError : public std::runtime_error {
public:
    enum class Stage {
        directory,  // the folder cannot be made or written to
        create,     // a new file cannot be made or given its tables
        open,       // an existing file cannot be opened (not a database, damaged, locked)
        upgrade,    // an existing file cannot be brought to the requested version
    };
    DatabaseOpenError(Stage stage, QString path, const std::string &cause)
        : std::runtime_error(cause), stage_(stage), path_(std::move(path)) {}
    Stage stage() const { return stage_; }
    const QString &path() const { return path_; }

private:
    Stage stage_;
    QString path_;
};

// g++ 12 destroys a temporary of a co_await expression twice when the awaited task throws
// (a lambda or other argument built in that expression): bind the task to a name first, then
// co_await std::move(task).

// Owns the application's one SQLite connection: where the file lives, carrying over the file
// of earlier versions, creating or upgrading the schema.
class LocalDatabase {
public:
    using Connection = platform::sqlite::Connection;
    using Database = platform::sqlite::Database;

    static std::shared_ptr<LocalDatabase> instance();

    LocalDatabase() = default;
    // Over a database that is open already (a file opened as it is, by the IT commands).
    explicit LocalDatabase(std::shared_ptr<Database> opened) : database_(std::move(opened)) {}

    // Selects the native access layer as the process-wide factory.
    static void configureDatabaseFactory();

    // Opens on first access; a failed opening leaves it closed, so the next access retries.
    // Fails with DatabaseOpenError.
    QCoro::Task<std::shared_ptr<Database>> database();

    // Callers: g++ 12 destroys the captures of a lambda written inside a co_await expression
    // twice, even when nothing throws. Name the lambda or the task first:
    // `auto work = db->run([x](Connection &c) {...}); co_await std::move(work);`.
    template <typename F>
    auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection &>> {
        auto db = co_await database();
        auto work = db->transaction(std::move(fn));
        co_return co_await std::move(work);
    }

    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection &>> {
        auto db = co_await database();
        auto work = db->run(std::move(fn));
        co_return co_await std::move(work);
    }

    QCoro::Task<QString> databasePath();
    QCoro::Task<QString> databaseDirectoryPath();

    // Synchronous forms of the path rules, for the worker and for tests.
    static QString platformDataDirectory();
    static QString directoryPath();         // creates nothing
    static QString resolveDirectoryPath();  // creates the directory
    static QString resolveDatabasePath();   // creates the directory
    static QString databaseFileName();      // DATABASE_NAME, or the default when blank
    static void copyLegacyDatabaseIfNeeded(const QString &path);
    // Creates a missing database file for its owner alone and takes group and other access away
    // from an existing one and its journal files.
    static void restrictDatabaseFiles(const QString &path);

private:
    std::shared_ptr<Database> database_;
};

}  // namespace veltra
