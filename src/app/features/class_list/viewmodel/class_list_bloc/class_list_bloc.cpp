/*
 * Answers each request for a student's class lists by reading the repository and emitting loading,
 * then either the list or a failure. The request handler is registered in the constructor.
 */
#include "features/class_list/viewmodel/class_list_bloc/class_list_bloc.h"

#include "core/logging.h"
#include "features/class_list/model/class_list_repository.h"
#include "platform/bloc.h"

namespace veltra {

ClassListBloc::ClassListBloc(std::shared_ptr<ClassListRepository> repository)
    : Bloc(ClassListInitial{}), repository_(std::move(repository)) {
    on<ClassListRequested>(&ClassListBloc::onClassListRequested);
}

QCoro::Task<> ClassListBloc::onClassListRequested(ClassListRequested event) {
    emitState(ClassListLoading{});
    // The screen shows a fixed text; the cause goes to the log.
    auto loading = platform::attemptStep<void>([&] { return repository_->getStudentClassLists(event.studentId); },
                                               log::database(), QStringLiteral("Loading the class lists"),
                                               failureMessage());
    auto classLists = co_await std::move(loading);
    // Only a missing value counts as failure. A student without enrolments gives an empty list,
    // which still goes out as loaded.
    if (!classLists.value) co_return emitState(ClassListFailure{classLists.failure});
    emitState(ClassListLoaded{std::move(*classLists.value)});
}

}  // namespace veltra
