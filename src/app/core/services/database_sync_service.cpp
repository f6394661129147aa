#include "core/services/database_sync_service.h"

#include "core/config/app_config.h"
#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"
#include "core/database/local_timestamp.h"
#include "core/services/api_request.h"
#include "core/services/bcrypt.h"

#include <nlohmann/json.hpp>

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QThread>
#include <QThreadPool>
#include <QVariantList>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace veltra {

namespace {

using Json = nlohmann::ordered_json;
using platform::sqlite::Connection;

constexpr int kCost = 10;
const QStringList kPasswordColumns = {QStringLiteral("exam_password"), QStringLiteral("reopen_password"),
                                      QStringLiteral("extension_password")};

QStringList allColumns(const QString &table) {
    QStringList c{QStringLiteral("id")};
    c << AppDatabaseSchema::mirrorColumns(table) << AppDatabaseSchema::auditColumns();
    return c;
}

DatabaseSyncTable entry(const QString &table, const char *endpoint, bool markMissing) {
    return DatabaseSyncTable{table, QString::fromLatin1(endpoint), allColumns(table), markMissing};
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

// The teacher passwords of one download, hashed on the pool while later tables download.
struct PasswordHashes {
    struct Slot {
        size_t row;
        int column;
        QString key;   // the trimmed password, wiped after hashing
        QString hash;  // empty until done or on failure
    };
    std::vector<Slot> entries;
    std::atomic<bool> cancelled{false};
    // Nanoseconds on the steady clock, for the timings.
    std::atomic<qint64> firstStart{std::numeric_limits<qint64>::max()};
    std::atomic<qint64> lastEnd{0};

    ~PasswordHashes() {
        for (auto &s : entries) wipe(s.key);
    }
    static void wipe(QString &text) {
        if (!text.isEmpty()) explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
        text.clear();
    }
};

struct TableSnapshot {
    const DatabaseSyncTable *table = nullptr;
    std::vector<QVariantList> rows;
    std::shared_ptr<PasswordHashes> hashes;
    QFuture<void> hashing;
    bool hashingStarted = false;
};

// Dart-like "read as text" of a JSON value for the password columns; nothing for null.
std::optional<QString> valueText(const Json &v) {
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return std::nullopt;
    case Json::value_t::string:
        return QString::fromStdString(v.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return v.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString::fromStdString(v.dump());
    }
}

QVariant storedValue(const Json &v) {
    switch (v.type()) {
    case Json::value_t::boolean:
        return qlonglong(v.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
        return qlonglong(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto u = v.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max())) return qlonglong(u);
        return double(u);
    }
    case Json::value_t::number_float:
        return v.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(v.get_ref<const std::string &>());
    case Json::value_t::array:
    case Json::value_t::object:
        return QString::fromStdString(v.dump());
    default:
        return {};
    }
}

// A whole number is taken as it is and a text is parsed. JSON does not tell 3 from 3.0, and
// SQLite stores 3.0 as the id 3, so a whole-valued number counts too; null, fractions and
// other values are unusable.
std::optional<qint64> tryParseInt(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::trunc(d) != d || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        return qint64(d);
    }
    case QMetaType::QString:
        return AppConfig::parseWholeNumber(v.toString());
    default:
        return std::nullopt;
    }
}

// "[json.exception.parse_error.101] ... last read: '<text>'" may quote a password of the body.
QString jsonErrorMessage(const nlohmann::json::parse_error &e) {
    return QStringLiteral("Invalid JSON in sync response: parse error at byte %1").arg(qulonglong(e.byte));
}

QString upsertSql(const DatabaseSyncTable &t) {
    QStringList marks;
    for (int i = 0; i < t.columns.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(t.tableName, t.columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

void upsertRows(Connection &c, const TableSnapshot &s) {
    auto &st = c.prepare(upsertSql(*s.table));
    for (const QVariantList &row : s.rows) {
        st.bindAll(row);
        while (st.step()) {
        }
    }
    st.reset();
}

void markMissingRowsDeleted(Connection &c, const TableSnapshot &s, const QString &time) {
    if (!s.table->markMissingAsDeleted) return;
    const QString &table = s.table->tableName;
    std::unordered_set<qint64> ids;
    ids.reserve(s.rows.size());
    for (const QVariantList &row : s.rows)
        if (const auto id = tryParseInt(row.at(0))) ids.insert(*id);
    if (ids.empty()) {
        c.execute(QStringLiteral("UPDATE %1 SET deleted_at = ? WHERE deleted_at IS NULL").arg(table), {time});
        return;
    }
    const auto live = c.query(QStringLiteral("SELECT id FROM %1 WHERE deleted_at IS NULL").arg(table));
    const QString mark = QStringLiteral("UPDATE %1 SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL").arg(table);
    for (const auto &r : live) {
        const auto id = tryParseInt(r.at(0));
        if (id && !ids.count(*id)) c.execute(mark, {time, *id});
    }
}

void saveSyncMetadata(Connection &c, const TableSnapshot &s, const QString &time) {
    c.execute(QStringLiteral("INSERT OR REPLACE INTO %1 (table_name, endpoint, synced_at, rows_count) "
                             "VALUES (?, ?, ?, ?)")
                  .arg(tables::syncMetadata),
              {s.table->tableName, s.table->endpoint, time, qlonglong(s.rows.size())});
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
    DatabaseSyncTimings timings;

    QCoro::Task<TableSnapshot> fetchRows(const DatabaseSyncTable &table);
    static std::vector<Json> extractRecords(Json &decoded, const QString &tableName);
    static TableSnapshot sanitize(const DatabaseSyncTable &table, std::vector<Json> records);
};

DatabaseSyncService::DatabaseSyncService(std::shared_ptr<QNetworkAccessManager> http,
                                         std::shared_ptr<LocalDatabase> database)
    : impl_(std::make_unique<Impl>()) {
    impl_->http = std::move(http);
    impl_->database = std::move(database);
}

DatabaseSyncService::~DatabaseSyncService() = default;

const std::vector<DatabaseSyncTable> &DatabaseSyncService::tables() {
    static const std::vector<DatabaseSyncTable> list = {
        entry(tables::users, "/apis/api_users/get_all", false),
        entry(tables::students, "/apis/api_students/get_all", false),
        entry(tables::classListStudents, "/apis/api_class_list_students/get_all", true),
        entry(tables::classList, "/apis/api_class_list/get_all", true),
        entry(tables::exams, "/apis/api_exams/get_all", true),
        entry(tables::examItems, "/apis/api_exam_items/get_all", true),
        entry(tables::schoolPeriods, "/apis/api_school_periods/get_all", false),
        entry(tables::schoolYears, "/apis/api_school_year/get_all", false),
        entry(tables::studentCredentials, "/apis/api_student_credentials/get_all", false),
    };
    return list;
}

std::vector<Json> DatabaseSyncService::Impl::extractRecords(Json &decoded, const QString &tableName) {
    Json *list = nullptr;
    if (decoded.is_array()) {
        list = &decoded;
    } else if (decoded.is_object()) {
        const auto it = decoded.find("data");
        if (it != decoded.end() && it->is_array()) list = &*it;
    }
    if (!list) throw DatabaseSyncException(QStringLiteral("Invalid sync response for ") + tableName);
    for (const Json &row : *list)
        if (!row.is_object()) throw DatabaseSyncException(QStringLiteral("Invalid row in sync response for ") + tableName);
    std::vector<Json> records;
    records.reserve(list->size());
    for (Json &row : *list) records.push_back(std::move(row));
    return records;
}

TableSnapshot DatabaseSyncService::Impl::sanitize(const DatabaseSyncTable &table, std::vector<Json> records) {
    TableSnapshot s;
    s.table = &table;
    const int width = int(table.columns.size());
    std::unordered_map<std::string, int> index;
    for (int i = 0; i < width; ++i) index.emplace(table.columns.at(i).toStdString(), i);

    std::vector<int> passwordColumns;
    if (table.tableName == tables::exams) {
        s.hashes = std::make_shared<PasswordHashes>();
        for (const QString &c : kPasswordColumns) passwordColumns.push_back(int(table.columns.indexOf(c)));
    }

    s.rows.reserve(records.size());
    for (Json &record : records) {
        QVariantList row;
        row.resize(width);
        for (auto it = record.begin(); it != record.end(); ++it) {
            const auto col = index.find(it.key());
            if (col == index.end()) continue;
            row[col->second] = storedValue(it.value());
            if (s.hashes && std::find(passwordColumns.begin(), passwordColumns.end(), col->second) !=
                                passwordColumns.end()) {
                // Never kept readable: the column stays NULL until its hash is done.
                row[col->second] = QVariant();
                const auto text = valueText(it.value());
                const QString trimmed = text ? text->trimmed() : QString();
                if (!trimmed.isEmpty())
                    s.hashes->entries.push_back({s.rows.size(), col->second, trimmed, {}});
            }
        }
        record = Json();
        s.rows.push_back(std::move(row));
    }
    return s;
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
    } catch (const ApiRequestException &e) {
        throw DatabaseSyncException(e.message());
    }
    timings.downloadMs += double(clock.nsecsElapsed()) / 1e6;
    timings.downloadedBytes += response.body.size();
    clock.restart();
    if (response.statusCode != 200)
        throw DatabaseSyncException(QStringLiteral("%1 sync failed with status %2").arg(table.tableName).arg(response.statusCode));

    Json decoded;
    {
        const QByteArray body = api::bodyAsUtf8(response);
        response.body.clear();
        try {
            decoded = Json::parse(body.constBegin(), body.constEnd());
        } catch (const nlohmann::json::parse_error &e) {
            throw DatabaseSyncException(jsonErrorMessage(e));
        }
    }
    TableSnapshot s = sanitize(table, extractRecords(decoded, table.tableName));
    decoded = Json();

    if (s.hashes && !s.hashes->entries.empty()) {
        auto hashes = s.hashes;
        s.hashingStarted = true;
        s.hashing = QtConcurrent::map(&hashPool(), hashes->entries, [hashes](PasswordHashes::Slot &slot) {
            if (hashes->cancelled.load(std::memory_order_relaxed)) return;
            const qint64 start = steadyNanos();
            qint64 seen = hashes->firstStart.load();
            while (start < seen && !hashes->firstStart.compare_exchange_weak(seen, start)) {
            }
            try {
                slot.hash = bcryptHash(slot.key, kCost);
            } catch (const std::exception &) {
                // Left empty: the run fails without naming the password.
            }
            const qint64 end = steadyNanos();
            qint64 last = hashes->lastEnd.load();
            while (end > last && !hashes->lastEnd.compare_exchange_weak(last, end)) {
            }
            PasswordHashes::wipe(slot.key);
        });
    }
    timings.parseMs += double(clock.nsecsElapsed()) / 1e6;
    co_return s;
}

QCoro::Task<DatabaseSyncResult> DatabaseSyncService::syncServerData(ProgressCallback onProgress) {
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

    impl_->timings = {};
    for (int i = 0; i < total; ++i) {
        const DatabaseSyncTable &table = list.at(size_t(i));
        if (onProgress) onProgress(DatabaseSyncProgress{i + 1, total, QStringLiteral("Fetching ") + table.tableName});
        auto fetching = impl_->fetchRows(table);
        snapshots.push_back(co_await std::move(fetching));
    }

    QElapsedTimer clock;
    clock.start();
    for (auto &s : snapshots) {
        if (!s.hashes) continue;
        if (s.hashingStarted) co_await s.hashing;
        impl_->timings.hashingWaitMs += double(clock.nsecsElapsed()) / 1e6;
        impl_->timings.passwordsHashed += int(s.hashes->entries.size());
        if (s.hashingStarted)
            impl_->timings.hashingMs += double(s.hashes->lastEnd.load() - s.hashes->firstStart.load()) / 1e6;
        for (auto &slot : s.hashes->entries) {
            if (slot.hash.isEmpty())
                throw DatabaseSyncException(QStringLiteral("Could not hash an exam password of ") + s.table->tableName);
            s.rows[slot.row][slot.column] = slot.hash;
        }
        s.hashes.reset();
    }

    const QString time = localTimestampNow();
    auto shared = std::make_shared<std::vector<TableSnapshot>>(std::move(snapshots));
    auto write = [shared, time](Connection &c) {
        DatabaseSyncResult result;
        for (const TableSnapshot &s : *shared) {
            upsertRows(c, s);
            markMissingRowsDeleted(c, s, time);
            saveSyncMetadata(c, s, time);
            result.rowsByTable.emplace_back(s.table->tableName, qint64(s.rows.size()));
        }
        return result;
    };
    auto writing = impl_->database->transaction(std::move(write));
    clock.restart();
    DatabaseSyncResult result = co_await std::move(writing);
    impl_->timings.writeMs = double(clock.nsecsElapsed()) / 1e6;
    co_return result;
}

DatabaseSyncTimings DatabaseSyncService::lastRunTimings() const { return impl_->timings; }

QCoro::Task<bool> DatabaseSyncService::hasPreviousSync() {
    const QString sql = QStringLiteral("SELECT COUNT(*) AS count FROM %1").arg(tables::syncMetadata);
    auto count = [sql](Connection &c) {
        const auto rows = c.query(sql);
        if (rows.empty()) return false;
        const QVariant value = rows.front().value(QStringLiteral("count"));
        return value.typeId() == QMetaType::LongLong && value.toLongLong() > 0;
    };
    auto counting = impl_->database->run(std::move(count));
    co_return co_await std::move(counting);
}

}  // namespace veltra
