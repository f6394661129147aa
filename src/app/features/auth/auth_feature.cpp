#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "features/auth/model/auth_repository.h"
#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"

namespace veltra {
namespace {

const FeatureRegistration authServices([](platform::ServiceLocator &services) {
    // Sign-in: accounts and remembered credentials.
    services.registerLazySingleton<AuthRepository>(
        [&services] { return std::make_shared<AuthRepository>(services.get<LocalDatabase>()); });
    // A new state machine for every screen that asks, as for every feature's state machine.
    services.registerFactory<AuthBloc>(
        [&services] { return std::make_shared<AuthBloc>(services.get<AuthRepository>()); });
});

}  // namespace
}  // namespace veltra
