#pragma once

#include "core/services/database_sync_table.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace veltra {

class LocalDatabase;
class ServerClock;

// Progress of a run: reported before each table is downloaded.
struct DatabaseSyncProgress {
    int current = 0;  // 1-based number of the table being downloaded
    int total = 0;    // always 9
    QString message;  // "Fetching " + table name
};

// Records the server returned per table, in the order of the table list.
struct DatabaseSyncResult {
    std::vector<std::pair<QString, qint64>> rowsByTable;

    qint64 totalRows() const;
    // 0 for a table that is not in the result.
    qint64 rowsFor(const QString &tableName) const;
};

// A failed run. The message is technical (no screen shows it) and never holds a secret.
class DatabaseSyncException : public std::runtime_error {
public:
    explicit DatabaseSyncException(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Where the time of the last run went, for the benchmark. Milliseconds of wall time.
struct DatabaseSyncTimings {
    double downloadMs = 0;        // the nine requests, body included
    double parseMs = 0;           // decoding, parsing, checking and sanitising the bodies
    double hashingMs = 0;         // first password hash started to last one finished
    double hashingWaitMs = 0;     // waiting for hashes after the last download
    double writeMs = 0;           // the write transaction
    qint64 downloadedBytes = 0;
    int passwordsHashed = 0;
};

// Copies the nine server tables into the local database: every table is downloaded first,
// then all are written in one transaction, so a failed run leaves the database as it was.
// The two public operations are virtual so that screen tests can put a fake in the registry.
class DatabaseSyncService {
public:
    using ProgressCallback = std::function<void(const DatabaseSyncProgress &)>;

    // serverClock, when given, learns at each run how far this computer's clock is from the
    // server's (the Date headers of its answers).
    DatabaseSyncService(std::shared_ptr<QNetworkAccessManager> http, std::shared_ptr<LocalDatabase> database,
                        std::shared_ptr<ServerClock> serverClock = nullptr);
    virtual ~DatabaseSyncService();

    // The synchronised tables in the order they are fetched and written.
    static const std::vector<DatabaseSyncTable> &tables();

    // Runs one synchronisation. onProgress, when set, is called before each download (nine
    // calls in a successful run, none while writing). Throws the first error met:
    // DatabaseSyncException for the failures of a download, the database's error when writing.
    virtual QCoro::Task<DatabaseSyncResult> syncServerData(ProgressCallback onProgress = {});

    // True once sync_metadata holds a row, i.e. after one successful run on this file.
    virtual QCoro::Task<bool> hasPreviousSync();

    DatabaseSyncTimings lastRunTimings() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace veltra
