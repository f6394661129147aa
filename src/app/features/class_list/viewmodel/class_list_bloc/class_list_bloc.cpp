#include "features/class_list/viewmodel/class_list_bloc/class_list_bloc.h"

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
        // The error itself is neither shown nor kept.
        emitState(ClassListFailure{failureMessage()});
        co_return;
    }
    emitState(ClassListLoaded{std::move(classLists)});
}

}  // namespace veltra
