#include "core/services/database_sync_service.h"

#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"
#include "core/database/local_timestamp.h"
#include "core/database/sql_text.h"
#include "core/logging.h"
#include "core/services/api_request.h"
#include "core/services/bcrypt.h"
#include "core/services/server_clock.h"
#include "core/services/sync_body_reader.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <chrono>
#include <unordered_set>

namespace veltra {

namespace {

using platform::sqlite::Connection;

// The bcrypt work factor is a power of two: 10 means 2^10 = 1024 rounds, and each step up doubles
// the time per password.
constexpr int kCost = 10;

// The id has to stay first: the record reader takes column 0 as the id, and upsertSql lists the
// columns in this same order.
QStringList allColumns(const QString &table) {
    QStringList c{QStringLiteral("id")};
    c << AppDatabaseSchema::mirrorColumns(table) << AppDatabaseSchema::auditColumns();
    return c;
}

// What becomes of local rows that the server no longer returns.
enum class MissingRows { kept, markedDeleted };

DatabaseSyncTable entry(const QString &table, const char *endpoint, MissingRows missing) {
    return DatabaseSyncTable{table, QString::fromLatin1(endpoint), allColumns(table),
                             missing == MissingRows::markedDeleted};
}

qint64 steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Hashing runs beside the downloads on every core; the database worker and Qt's global pool
// stay free for everyone else.
QThreadPool &hashPool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

// What one table carries from download to write. The table pointer refers to the static list in
// tables(), so it stays valid when the snapshot is moved.
struct TableSnapshot {
    const DatabaseSyncTable *table = nullptr;
    SyncRows rows;
    qint64 rowCount = 0;  // kept when the rows are let go after writing
    std::shared_ptr<PasswordHashes> hashes;
    QFuture<void> hashing;
    // Stays false when no record holds a password; run then has no job to wait for.
    bool hashingStarted = false;
};

// For the columns id and name this gives INSERT OR REPLACE INTO t (id, name) VALUES (?, ?).
// REPLACE removes a row with the same key and inserts a new one, so a column left out of the list
// would fall back to its default.
QString upsertSql(const DatabaseSyncTable &t) {
    QStringList marks;
    for (int i = 0; i < t.columns.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(t.tableName, t.columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// One prepared statement serves all rows. Password cells hold an index into the hash entries, so
// hashing must have finished before this runs.
void upsertRows(Connection &c, const TableSnapshot &s) {
    auto &st = c.prepare(upsertSql(*s.table));
    const auto *hashes = s.hashes.get();
    std::vector<QByteArray> hashTexts;  // bound without a copy: kept until the row is written
    s.rows.forEachRow([&](const std::vector<SyncRows::Cell> &cells) {
        hashTexts.clear();
        for (int i = 0; i < int(cells.size()); ++i) {
            const SyncRows::Cell &cell = cells[size_t(i)];
            switch (cell.kind) {
            case SyncRows::Kind::null:
                st.bindNull(i + 1);
                break;
            case SyncRows::Kind::integer:
                st.bindInteger(i + 1, cell.integer);
                break;
            case SyncRows::Kind::real:
                st.bindReal(i + 1, cell.real);
                break;
            case SyncRows::Kind::text:
                st.bindText(i + 1, cell.text);
                break;
            case SyncRows::Kind::passwordHash:
                hashTexts.push_back(hashes->entries.at(size_t(cell.integer)).hash.toLatin1());
                // The view points into the byte array's heap data, which stays in place when a
                // later push_back moves the arrays themselves.
                st.bindText(i + 1, std::string_view(hashTexts.back().constData(), size_t(hashTexts.back().size())));
                break;
            }
        }
        while (st.step()) {
        }
        st.reset();
    });
}

// Local rows that the server no longer returns: every live row when it returned none, else the
// live rows whose id it did not return. Read before the download is written, which changes none
// of them (every written row carries a returned id), so a first run reads an empty table.
struct RowsToMark {
    bool allLive = false;
    std::vector<qint64> ids;
};

RowsToMark rowsToMark(Connection &c, const TableSnapshot &s) {
    RowsToMark marks;
    if (!s.table->markMissingAsDeleted) return marks;
    const std::unordered_set<qint64> ids(s.rows.ids().begin(), s.rows.ids().end());
    if (ids.empty()) {
        marks.allLive = true;
        return marks;
    }
    // The ids were read by the same rule they were written with, and the local id column holds
    // whole numbers only (INTEGER PRIMARY KEY).
    for (const auto &r : c.query(QStringLiteral("SELECT id FROM %1 WHERE deleted_at IS NULL").arg(s.table->tableName))) {
        const qint64 id = r.at(0).toLongLong();
        if (!ids.count(id)) marks.ids.push_back(id);
    }
    return marks;
}

void markMissingRowsDeleted(Connection &c, const TableSnapshot &s, const RowsToMark &marks, const QString &time) {
    const QString &table = s.table->tableName;
    if (marks.allLive) {
        c.execute(QStringLiteral("UPDATE %1 SET deleted_at = ? WHERE deleted_at IS NULL").arg(table), {time});
        return;
    }
    const QString mark = QStringLiteral("UPDATE %1 SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL").arg(table);
    for (const qint64 id : marks.ids) c.execute(mark, {time, id});
}

void saveSyncMetadata(Connection &c, const TableSnapshot &s, const QString &time) {
    static const QString query = sql::withTables(QStringLiteral(
        "INSERT OR REPLACE INTO {sync_metadata} (table_name, endpoint, synced_at, rows_count) VALUES (?, ?, ?, ?)"));
    c.execute(query, {s.table->tableName, s.table->endpoint, time, s.rowCount});
}

}  // namespace

// ---------------------------------------------------------------------------------------------

qint64 DatabaseSyncResult::totalRows() const {
    qint64 total = 0;
    for (const auto &[table, rows] : rowsByTable) total += rows;
    return total;
}

qint64 DatabaseSyncResult::rowsFor(const QString &tableName) const {
    for (const auto &[table, rows] : rowsByTable)
        if (table == tableName) return rows;
    return 0;
}

DatabaseSyncException::DatabaseSyncException(const QString &message) : std::runtime_error(message.toStdString()) {}

class DatabaseSyncService::Impl {
public:
    std::shared_ptr<QNetworkAccessManager> http;
    std::shared_ptr<LocalDatabase> database;
    std::shared_ptr<ServerClock> serverClock;
    std::optional<std::chrono::seconds> clockOffset;  // of the run's last dated answer
    DatabaseSyncTimings timings;

    // The table is held by reference across co_await, so it must outlive the task; run passes
    // entries of the static list.
    QCoro::Task<TableSnapshot> fetchRows(const DatabaseSyncTable &table);
    QCoro::Task<DatabaseSyncResult> run(ProgressCallback onProgress, QString &step);
};

DatabaseSyncService::DatabaseSyncService(std::shared_ptr<QNetworkAccessManager> http,
                                         std::shared_ptr<LocalDatabase> database,
                                         std::shared_ptr<ServerClock> serverClock)
    : impl_(std::make_unique<Impl>()) {
    impl_->http = std::move(http);
    impl_->database = std::move(database);
    impl_->serverClock = std::move(serverClock);
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
DatabaseSyncService::~DatabaseSyncService() = default;

const std::vector<DatabaseSyncTable> &DatabaseSyncService::tables() {
    static const std::vector<DatabaseSyncTable> list = {
        entry(tables::users, "/apis/api_users/get_all", MissingRows::kept),
        entry(tables::students, "/apis/api_students/get_all", MissingRows::kept),
        entry(tables::classListStudents, "/apis/api_class_list_students/get_all", MissingRows::markedDeleted),
        entry(tables::classList, "/apis/api_class_list/get_all", MissingRows::markedDeleted),
        entry(tables::exams, "/apis/api_exams/get_all", MissingRows::markedDeleted),
        entry(tables::examItems, "/apis/api_exam_items/get_all", MissingRows::markedDeleted),
        entry(tables::schoolPeriods, "/apis/api_school_periods/get_all", MissingRows::kept),
        entry(tables::schoolYears, "/apis/api_school_year/get_all", MissingRows::kept),
        entry(tables::studentCredentials, "/apis/api_student_credentials/get_all", MissingRows::kept),
    };
    return list;
}

QCoro::Task<TableSnapshot> DatabaseSyncService::Impl::fetchRows(const DatabaseSyncTable &table) {
    ApiResponse response;
    QElapsedTimer clock;
    clock.start();
    try {
        // Named, not temporaries inside co_await: g++ 12 mishandles those.
        const QByteArray verb = QByteArrayLiteral("GET");
        auto sending = api::send(*http, api::buildRequest(table.endpoint), verb);
        response = co_await std::move(sending);
    } catch (const ApiBodyTooLargeException &) {
        throw DatabaseSyncException(QStringLiteral("%1 sync failed: the answer is larger than the limit of %2 MiB")
                                        .arg(table.tableName)
                                        .arg(api::kMaxBodyBytes >> 20));
    } catch (const ApiRequestException &e) {
        throw DatabaseSyncException(e.message());
    }
    if (const auto offset = ServerClock::offsetOf(response)) clockOffset = offset;
    timings.downloadMs += double(clock.nsecsElapsed()) / 1e6;
    timings.downloadedBytes += response.body.size();
    clock.restart();
    if (response.statusCode != 200)
        throw DatabaseSyncException(QStringLiteral("%1 sync failed with status %2").arg(table.tableName).arg(response.statusCode));

    TableSnapshot s;
    s.table = &table;
    if (table.tableName == tables::exams) s.hashes = std::make_shared<PasswordHashes>();
    {
        QByteArray body = api::bodyAsUtf8(response);
        response.body.clear();
        s.rows = readSyncRecords(std::move(body), table, s.hashes.get());
    }
    s.rowCount = qint64(s.rows.size());

    if (s.hashes && !s.hashes->entries.empty()) {
        auto hashes = s.hashes;
        s.hashingStarted = true;
        s.hashing = QtConcurrent::map(&hashPool(), hashes->entries, [hashes](PasswordHashes::Entry &entry) {
            if (hashes->cancelled.load(std::memory_order_relaxed)) return;
            const qint64 start = steadyNanos();
            qint64 seen = hashes->firstStart.load();
            while (start < seen && !hashes->firstStart.compare_exchange_weak(seen, start)) {
            }
            try {
                entry.hash = bcryptHash(entry.key, kCost);
            } catch (const std::exception &) {
                // Left empty: the run fails without naming the password.
            }
            const qint64 end = steadyNanos();
            qint64 last = hashes->lastEnd.load();
            while (end > last && !hashes->lastEnd.compare_exchange_weak(last, end)) {
            }
            PasswordHashes::wipe(entry.key);
        });
    }
    timings.parseMs += double(clock.nsecsElapsed()) / 1e6;
    co_return s;
}

QCoro::Task<DatabaseSyncResult> DatabaseSyncService::syncServerData(ProgressCallback onProgress) {
    // The screens show one fixed text for every failure; the cause goes to the log.
    QString step;
    impl_->clockOffset.reset();
    // A failed run's dated answers count too: the clock is wrong whether or not the tables came.
    const auto recordClock = [this] {
        if (impl_->serverClock && impl_->clockOffset) impl_->serverClock->record(*impl_->clockOffset);
    };
    try {
        auto running = impl_->run(std::move(onProgress), step);
        DatabaseSyncResult result = co_await std::move(running);
        recordClock();
        co_return result;
    } catch (const std::exception &e) {
        recordClock();
        qCWarning(log::sync).noquote() << QStringLiteral("Synchronisation failed while %1: %2").arg(step, QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<DatabaseSyncResult> DatabaseSyncService::Impl::run(ProgressCallback onProgress, QString &step) {
    const auto &list = tables();
    const int total = int(list.size());
    std::vector<TableSnapshot> snapshots;
    snapshots.reserve(list.size());
    // Hashing still running when a later download fails is told to stop early.
    struct CancelPending {
        std::vector<TableSnapshot> &snaps;
        ~CancelPending() {
            for (auto &s : snaps)
                if (s.hashes) s.hashes->cancelled = true;
        }
    } cancelPending{snapshots};

    timings = {};
    // Every table is downloaded and read before anything is written.
    for (int i = 0; i < total; ++i) {
        const DatabaseSyncTable &table = list.at(size_t(i));
        step = QStringLiteral("fetching ") + table.tableName;
        if (onProgress) onProgress(DatabaseSyncProgress{i + 1, total, QStringLiteral("Fetching ") + table.tableName});
        auto fetching = fetchRows(table);
        snapshots.push_back(co_await std::move(fetching));
    }

    // The teacher passwords' hashes, which ran beside the downloads, must all be there.
    step = QStringLiteral("hashing the exam passwords");
    QElapsedTimer clock;
    clock.start();
    for (auto &s : snapshots) {
        if (!s.hashes) continue;
        if (s.hashingStarted) co_await s.hashing;
        timings.hashingWaitMs += double(clock.nsecsElapsed()) / 1e6;
        timings.passwordsHashed += int(s.hashes->entries.size());
        if (s.hashingStarted) timings.hashingMs += double(s.hashes->lastEnd.load() - s.hashes->firstStart.load()) / 1e6;
        for (const auto &entry : s.hashes->entries)
            if (entry.hash.isEmpty())
                throw DatabaseSyncException(QStringLiteral("Could not hash an exam password of ") + s.table->tableName);
    }

    // All tables in one transaction, each let go once written.
    step = QStringLiteral("writing");
    const QString time = localTimestampNow();
    auto shared = std::make_shared<std::vector<TableSnapshot>>(std::move(snapshots));
    auto write = [shared, time](Connection &c) {
        DatabaseSyncResult result;
        for (TableSnapshot &s : *shared) {
            const RowsToMark marks = rowsToMark(c, s);
            upsertRows(c, s);
            markMissingRowsDeleted(c, s, marks, time);
            saveSyncMetadata(c, s, time);
            result.rowsByTable.emplace_back(s.table->tableName, s.rowCount);
            s.rows.clear();
            s.hashes.reset();
        }
        return result;
    };
    auto writing = database->transaction(std::move(write));
    clock.restart();
    DatabaseSyncResult result = co_await std::move(writing);
    timings.writeMs = double(clock.nsecsElapsed()) / 1e6;
    co_return result;
}

DatabaseSyncTimings DatabaseSyncService::lastRunTimings() const { return impl_->timings; }

QCoro::Task<bool> DatabaseSyncService::hasPreviousSync() {
    auto count = [](Connection &c) {
        static const QString query = sql::withTables(QStringLiteral("SELECT COUNT(*) AS count FROM {sync_metadata}"));
        const auto rows = c.query(query);
        if (rows.empty()) return false;
        const QVariant value = rows.front().value(QStringLiteral("count"));
        // A count of another type is treated as no earlier sync.
        return value.typeId() == QMetaType::LongLong && value.toLongLong() > 0;
    };
    auto counting = impl_->database->run(std::move(count));
    co_return co_await std::move(counting);
}

}  // namespace veltra
