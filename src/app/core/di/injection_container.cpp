#include "core/di/injection_container.h"

#include "core/database/local_database.h"
#include "core/services/database_sync_service.h"
#include "core/services/update_service.h"
#include "core/services/velopack_update_service.h"
#include "features/auth/model/auth_repository.h"
#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"

#include <QNetworkAccessManager>

namespace veltra {

platform::ServiceLocator sl;

QCoro::Task<> init() {
    // 1. The one HTTP client, shared by the synchronisation and the submission.
    sl.registerLazySingleton<QNetworkAccessManager>([] { return std::make_shared<QNetworkAccessManager>(); });
    // 2.
    sl.registerLazySingleton<LocalDatabase>([] { return LocalDatabase::instance(); });
    // 3.
    sl.registerLazySingleton<UpdateService>([] { return std::make_shared<UpdateService>(); });
    // 4.
    sl.registerLazySingleton<VelopackUpdateService>([] { return std::make_shared<VelopackUpdateService>(); });
    // 5.
    sl.registerLazySingleton<DatabaseSyncService>([] {
        return std::make_shared<DatabaseSyncService>(sl.get<QNetworkAccessManager>(), sl.get<LocalDatabase>());
    });
    // 6.
    sl.registerLazySingleton<AuthRepository>([] { return std::make_shared<AuthRepository>(sl.get<LocalDatabase>()); });
    // 7. A new state machine for every screen that asks.
    sl.registerFactory<AuthBloc>([] { return std::make_shared<AuthBloc>(sl.get<AuthRepository>()); });
    co_return;
}

void releaseServices() { sl.reset(); }

}  // namespace veltra
