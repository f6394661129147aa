/*
 * Opens an existing database file on the SQLite worker and wraps the connection in a
 * LocalDatabase. openOnWorker() checks the path, opens the file without creating it, then reads
 * the list of tables to confirm that it is one of the client's. A failed check, open or read
 * becomes an ExistingDatabaseError whose text names the file.
 */
#include "core/database/existing_database.h"

#include "core/database/app_database_schema.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace veltra {

namespace {

using platform::sqlite::Connection;

std::shared_ptr<Connection> openOnWorker(const QString &path, DatabaseAccess access) {
    const QFileInfo file(path);
    if (!file.exists()) throw ExistingDatabaseError("no database file at " + path.toStdString());
    if (!file.isFile()) throw ExistingDatabaseError(path.toStdString() + " is not a file");
    // Without SQLITE_OPEN_CREATE a missing file stays missing, and read-only never writes.
    const int flags = (access == DatabaseAccess::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_FULLMUTEX;
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the detailed message
        // belongs to it, so the text is copied before the close. Without a handle only the result
        // code can be put into words, and closing null does nothing.
        const std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close_v2(raw);
        throw ExistingDatabaseError("cannot open " + path.toStdString() + ": " + message);
    }
    // A running client's write waits for its end instead of failing the command.
    sqlite3_busy_timeout(raw, 5000);
    auto connection = std::make_shared<Connection>(raw, path);
    const QStringList needed = {tables::submissionOutbox, tables::examAttempts, tables::examAttemptItems,
                                tables::responsesLog,     tables::exams,        tables::classList,
                                tables::users};
    QStringList present;
    // SQLite does not read the file's content until the first query, so a file of another format
    // opens without error and is found out here.
    try {
        for (const auto &row : connection->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ?"),
                                                 {QStringLiteral("table")}))
            present << row.at(0).toString();
    } catch (const std::exception &e) {
        throw ExistingDatabaseError("cannot read " + path.toStdString() + ": " + e.what());
    }
    // The first table missing in the order of needed is the one the message names.
    for (const QString &table : needed)
        if (!present.contains(table))
            throw ExistingDatabaseError(path.toStdString() + " is not a Veltra Exam database (it has no " +
                                        table.toStdString() + " table)");
    return connection;
}

}  // namespace

QCoro::Task<std::shared_ptr<LocalDatabase>> openExistingDatabase(QString path, DatabaseAccess access) {
    auto opening = platform::sqlite::Worker::run([path, access] { return openOnWorker(path, access); });
    auto connection = co_await std::move(opening);
    co_return std::make_shared<LocalDatabase>(std::make_shared<platform::sqlite::Database>(std::move(connection)));
}

}  // namespace veltra
