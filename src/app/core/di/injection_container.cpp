#include "core/di/injection_container.h"

#include "core/database/local_database.h"
#include "core/services/database_sync_service.h"
#include "core/services/server_clock.h"
#include "core/services/update_service.h"
#include "core/services/velopack_update_service.h"
#include "platform/clock.h"

#include <QNetworkAccessManager>

#include <vector>

namespace veltra {

platform::ServiceLocator sl;

namespace {
// Filled while the library's static objects are built, before main() runs.
std::vector<FeatureRegistration::Registrar> &featureRegistrars() {
    static std::vector<FeatureRegistration::Registrar> registrars;
    return registrars;
}
}  // namespace

FeatureRegistration::FeatureRegistration(Registrar registrar) { featureRegistrars().push_back(registrar); }

QCoro::Task<> init() {
    // The one HTTP client, shared by the synchronisation and the submission.
    sl.registerLazySingleton<QNetworkAccessManager>([] { return std::make_shared<QNetworkAccessManager>(); });
    // The one connection to the local database.
    sl.registerLazySingleton<LocalDatabase>([] { return LocalDatabase::instance(); });
    // The update check, and the update framework it asks.
    sl.registerLazySingleton<UpdateService>([] { return std::make_shared<UpdateService>(); });
    sl.registerLazySingleton<VelopackUpdateService>([] { return std::make_shared<VelopackUpdateService>(); });
    // The synchronisation with the school server.
    sl.registerLazySingleton<DatabaseSyncService>([] {
        return std::make_shared<DatabaseSyncService>(sl.get<QNetworkAccessManager>(), sl.get<LocalDatabase>(),
                                                     sl.get<ServerClock>());
    });
    // How far this computer's clock is from the server's, as the last synchronisation found.
    sl.registerLazySingleton<ServerClock>([] { return std::make_shared<ServerClock>(); });
    // "Now" and the timers of countdowns and debounces; tests put a clock of their own here.
    sl.registerLazySingleton<platform::Clock>([] { return std::make_shared<platform::SystemClock>(); });
    for (FeatureRegistration::Registrar registrar : featureRegistrars()) registrar(sl);
    co_return;
}

void releaseServices() { sl.reset(); }

}  // namespace veltra
