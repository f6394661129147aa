#pragma once

#include "features/auth/model/user_model.h"
#include "features/class_list/model/class_list_enrollment_model.h"

#include <QWidget>

#include <functional>

namespace veltra {

// The page a chosen class list opens: its exams. The exam list feature registers it, so the
// class list never includes that feature.
struct ClassExamsPage {
    // parent: the navigator that shows the page (see SignedInPage).
    std::function<QWidget *(const UserModel &user, const ClassListEnrollmentModel &enrollment, QWidget *parent)> create;
};

}  // namespace veltra
