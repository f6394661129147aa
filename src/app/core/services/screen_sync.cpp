/*
 * Runs one synchronisation for a screen and turns an exception of any type into a log warning and
 * an empty result, so callers need no error handling of their own.
 */
#include "core/services/screen_sync.h"

#include "core/di/injection_container.h"
#include "core/logging.h"
#include "core/services/database_sync_service.h"

namespace veltra {

QCoro::Task<std::optional<qint64>> syncForScreen(const char *screen) {
    try {
        // Looked up inside the try, so a lookup that throws is logged too.
        std::shared_ptr<DatabaseSyncService> service = sl.get<DatabaseSyncService>();
        auto syncing = service->syncServerData();
        const DatabaseSyncResult result = co_await std::move(syncing);
        co_return result.totalRows();
    } catch (const std::exception &e) {
        qCWarning(log::sync) << "synchronisation from the" << screen << "failed:" << e.what();
    } catch (...) {
        qCWarning(log::sync) << "synchronisation from the" << screen << "failed with an unknown error";
    }
    co_return std::nullopt;
}

}  // namespace veltra
