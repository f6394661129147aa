#pragma once

#include "features/class_list/viewmodel/class_list_bloc/class_list_event.h"
#include "features/class_list/viewmodel/class_list_bloc/class_list_state.h"
#include "platform/bloc.h"

#include <memory>

namespace veltra {

class ClassListRepository;

// Loads a student's class lists. Requests are neither queued nor merged: each one emits
// Loading and then its own result.
class ClassListBloc : public platform::Bloc<ClassListEvent, ClassListState> {
    Q_OBJECT
public:
    static QString failureMessage() { return QStringLiteral("Unable to load class list."); }

    explicit ClassListBloc(std::shared_ptr<ClassListRepository> repository);

private:
    QCoro::Task<> onClassListRequested(ClassListRequested event);

    std::shared_ptr<ClassListRepository> repository_;
};

}  // namespace veltra
