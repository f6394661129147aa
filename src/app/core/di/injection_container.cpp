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
    // The one HTTP client, shared by the synchronisation and the submission.
    sl.registerLazySingleton<QNetworkAccessManager>([] { return std::make_shared<QNetworkAccessManager>(); });
    // The one connection to the local database.
    sl.registerLazySingleton<LocalDatabase>([] { return LocalDatabase::instance(); });
    // The update check, and the update framework it asks.
    sl.registerLazySingleton<UpdateService>([] { return std::make_shared<UpdateService>(); });
    sl.registerLazySingleton<VelopackUpdateService>([] { return std::make_shared<VelopackUpdateService>(); });
    // The synchronisation with the school server.
    sl.registerLazySingleton<DatabaseSyncService>([] {
        return std::make_shared<DatabaseSyncService>(sl.get<QNetworkAccessManager>(), sl.get<LocalDatabase>());
    });
    // Sign-in: accounts and remembered credentials.
    sl.registerLazySingleton<AuthRepository>([] { return std::make_shared<AuthRepository>(sl.get<LocalDatabase>()); });
    // A new state machine for every screen that asks, as for every state machine below.
    sl.registerFactory<AuthBloc>([] { return std::make_shared<AuthBloc>(sl.get<AuthRepository>()); });
    // Class lists.
    sl.registerLazySingleton<ClassListRepository>(
        [] { return std::make_shared<ClassListRepository>(sl.get<LocalDatabase>()); });
    sl.registerFactory<ClassListBloc>([] { return std::make_shared<ClassListBloc>(sl.get<ClassListRepository>()); });
    // Exam lists, with access and resubmission.
    sl.registerLazySingleton<ExamListRepository>(
        [] { return std::make_shared<ExamListRepository>(sl.get<LocalDatabase>()); });
    sl.registerFactory<ExamListBloc>([] {
        return std::make_shared<ExamListBloc>(sl.get<ExamListRepository>(), sl.get<ExamSessionRepository>(),
                                              sl.get<platform::Clock>());
    });
    // Exam sessions: attempts, answers and the submission outbox.
    sl.registerLazySingleton<ExamSessionRepository>([] {
        return std::make_shared<ExamSessionRepository>(sl.get<LocalDatabase>(), sl.get<QNetworkAccessManager>());
    });
    sl.registerFactory<ExamSessionBloc>(
        [] { return std::make_shared<ExamSessionBloc>(sl.get<ExamSessionRepository>()); });
    // "Now" and the timers of countdowns and debounces; tests put a clock of their own here.
    sl.registerLazySingleton<platform::Clock>([] { return std::make_shared<platform::SystemClock>(); });
    co_return;
}

void releaseServices() { sl.reset(); }

}  // namespace veltra
