#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "features/exam_list/view/exam_session_page.h"
#include "features/exam_session/model/exam_session_repository.h"
#include "features/exam_session/model/session_attempt_actions.h"
#include "features/exam_session/model/submission_outbox.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "features/exam_session/viewmodel/exam_session_bloc.h"

#include <QNetworkAccessManager>

namespace veltra {
namespace {

const FeatureRegistration examSessionServices([](platform::ServiceLocator &services) {
    // Exam sessions: attempts, answers and the submission outbox, shared by every session and
    // by the exam list's extension and resubmission.
    services.registerLazySingleton<ExamAttemptStore>([&services] {
        return std::make_shared<ExamAttemptStore>(services.get<LocalDatabase>(), services.get<platform::Clock>());
    });
    services.registerLazySingleton<SubmissionOutbox>([&services] {
        return std::make_shared<SubmissionOutbox>(services.get<LocalDatabase>(), services.get<QNetworkAccessManager>(),
                                                  services.get<platform::Clock>());
    });
    services.registerLazySingleton<ExamSessionRepository>([&services] {
        return std::make_shared<ExamSessionRepository>(services.get<ExamAttemptStore>(),
                                                       services.get<SubmissionOutbox>());
    });
    services.registerFactory<ExamSessionBloc>(
        [&services] { return std::make_shared<ExamSessionBloc>(services.get<ExamSessionRepository>()); });
    services.registerLazySingleton<ExamAttemptActions>(
        [&services] { return std::make_shared<SessionAttemptActions>(services.get<ExamSessionRepository>()); });
    services.registerLazySingleton<ExamSessionPage>([] {
        return std::make_shared<ExamSessionPage>(
            ExamSessionPage{[](const ExamSessionRequest &request, QWidget *parent) {
                return new ExamSessionScreen(request, parent);
            }});
    });
});

}  // namespace
}  // namespace veltra
