#include "features/class_list/viewmodel/class_list_bloc/class_list_bloc.h"

#include "core/logging.h"
#include "features/class_list/model/class_list_repository.h"

namespace veltra {

ClassListBloc::ClassListBloc(std::shared_ptr<ClassListRepository> repository)
    : Bloc(ClassListInitial{}), repository_(std::move(repository)) {
    on<ClassListRequested>(&ClassListBloc::onClassListRequested);
}

QCoro::Task<> ClassListBloc::onClassListRequested(ClassListRequested event) {
    emitState(ClassListLoading{});
    QList<ClassListEnrollmentModel> classLists;
    try {
        auto loading = repository_->getStudentClassLists(event.studentId);
        classLists = co_await std::move(loading);
    } catch (...) {
        // The screen shows a fixed text; the cause goes to the log.
        qCWarning(log::database).noquote() << QStringLiteral("Loading the class lists failed: ") + log::currentError();
        emitState(ClassListFailure{failureMessage()});
        co_return;
    }
    emitState(ClassListLoaded{std::move(classLists)});
}

}  // namespace veltra
