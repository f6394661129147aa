#pragma once

#include "features/class_list/model/class_list_enrollment_model.h"

#include <QList>
#include <QString>

#include <variant>

namespace veltra {

// No equality on purpose: every Loaded is a new state, even with the same list.
struct ClassListInitial {};
struct ClassListLoading {};
struct ClassListLoaded {
    QList<ClassListEnrollmentModel> classLists;  // query order, may be empty
};
struct ClassListFailure {
    QString message;
};

using ClassListState = std::variant<ClassListInitial, ClassListLoading, ClassListLoaded, ClassListFailure>;

}  // namespace veltra
