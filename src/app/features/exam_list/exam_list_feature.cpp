#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "features/class_list/view/class_exams_page.h"
#include "features/exam_list/model/exam_list_repository.h"
#include "features/exam_list/view/exam_list_screen.h"
#include "features/exam_list/viewmodel/exam_list_bloc.h"
#include "platform/clock.h"

namespace veltra {
namespace {

const FeatureRegistration examListServices([](platform::ServiceLocator &services) {
    // Exam lists, with access and resubmission (the attempt actions come from the exam session).
    services.registerLazySingleton<ExamListRepository>(
        [&services] { return std::make_shared<ExamListRepository>(services.get<LocalDatabase>()); });
    services.registerFactory<ExamListBloc>([&services] {
        return std::make_shared<ExamListBloc>(services.get<ExamListRepository>(), services.get<ExamAttemptActions>(),
                                              services.get<platform::Clock>());
    });
    services.registerLazySingleton<ClassExamsPage>([] {
        return std::make_shared<ClassExamsPage>(
            ClassExamsPage{[](const UserModel &user, const ClassListEnrollmentModel &enrollment, QWidget *parent) {
                return new ExamListScreen(user, enrollment, parent);
            }});
    });
});

}  // namespace
}  // namespace veltra
