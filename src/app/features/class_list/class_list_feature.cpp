#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "features/auth/view/signed_in_page.h"
#include "features/class_list/model/class_list_repository.h"
#include "features/class_list/view/class_list_screen.h"
#include "features/class_list/viewmodel/class_list_bloc/class_list_bloc.h"

namespace veltra {
namespace {

const FeatureRegistration classListServices([](platform::ServiceLocator &services) {
    services.registerLazySingleton<ClassListRepository>(
        [&services] { return std::make_shared<ClassListRepository>(services.get<LocalDatabase>()); });
    services.registerFactory<ClassListBloc>(
        [&services] { return std::make_shared<ClassListBloc>(services.get<ClassListRepository>()); });
    // A signed-in student sees their class lists first.
    services.registerLazySingleton<SignedInPage>([] {
        return std::make_shared<SignedInPage>(
            SignedInPage{[](const UserModel &user, QWidget *parent) { return new ClassListScreen(user, parent); }});
    });
});

}  // namespace
}  // namespace veltra
