#include "core/di/injection_container.h"

#include "core/database/local_database.h"
#include "core/services/database_sync_service.h"
#include "core/services/update_service.h"
#include "core/services/velopack_update_service.h"
#include "features/auth/model/auth_repository.h"
#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"
#include "features/class_list/model/class_list_repository.h"
#include "features/class_list/viewmodel/class_list_bloc/class_list_bloc.h"
#include "features/exam_list/model/exam_list_repository.h"
#include "features/exam_list/viewmodel/exam_list_bloc.h"
#include "features/exam_session/model/exam_session_repository.h"
#include "features/exam_session/viewmodel/exam_session_bloc.h"
#include "platform/clock.h"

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
    // 8.
    sl.registerLazySingleton<ClassListRepository>(
        [] { return std::make_shared<ClassListRepository>(sl.get<LocalDatabase>()); });
    // 9. A new state machine for every screen that asks.
    sl.registerFactory<ClassListBloc>([] { return std::make_shared<ClassListBloc>(sl.get<ClassListRepository>()); });
    // 10.
    sl.registerLazySingleton<ExamListRepository>(
        [] { return std::make_shared<ExamListRepository>(sl.get<LocalDatabase>()); });
    // 11.
    sl.registerFactory<ExamListBloc>([] {
        return std::make_shared<ExamListBloc>(sl.get<ExamListRepository>(), sl.get<ExamSessionRepository>());
    });
    // 12.
    sl.registerLazySingleton<ExamSessionRepository>([] {
        return std::make_shared<ExamSessionRepository>(sl.get<LocalDatabase>(), sl.get<QNetworkAccessManager>());
    });
    // 13.
    sl.registerFactory<ExamSessionBloc>(
        [] { return std::make_shared<ExamSessionBloc>(sl.get<ExamSessionRepository>()); });
    // "Now" and the timers of countdowns and debounces; tests put a clock of their own here.
    sl.registerLazySingleton<platform::Clock>([] { return std::make_shared<platform::SystemClock>(); });
    co_return;
}

void releaseServices() { sl.reset(); }

}  // namespace veltra
