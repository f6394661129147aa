// Provisional stand-in until the synchronisation engine is merged; replaced wholesale then.
#include "core/services/database_sync_service.h"

#include "core/database/local_database.h"

#include <QNetworkAccessManager>

namespace veltra {

class DatabaseSyncService::Impl {};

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

DatabaseSyncService::DatabaseSyncService(std::shared_ptr<QNetworkAccessManager>, std::shared_ptr<LocalDatabase>) {}
DatabaseSyncService::~DatabaseSyncService() = default;

const std::vector<DatabaseSyncTable> &DatabaseSyncService::tables() {
    static const std::vector<DatabaseSyncTable> none;
    return none;
}

QCoro::Task<DatabaseSyncResult> DatabaseSyncService::syncServerData(ProgressCallback) {
    throw DatabaseSyncException(QStringLiteral("synchronisation is not available in this build"));
    co_return DatabaseSyncResult{};
}

QCoro::Task<bool> DatabaseSyncService::hasPreviousSync() { co_return false; }

}  // namespace veltra
