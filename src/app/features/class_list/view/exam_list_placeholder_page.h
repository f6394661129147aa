#pragma once

#include "features/auth/model/user_model.h"
#include "features/class_list/model/class_list_enrollment_model.h"

#include <QWidget>

namespace veltra {

// Stands in for the exam list of one class list until that screen exists: shows the chosen
// class list and leads back.
class ExamListPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    ExamListPlaceholderPage(UserModel user, ClassListEnrollmentModel enrollment, QWidget *parent = nullptr);

    const ClassListEnrollmentModel &enrollment() const { return enrollment_; }

private:
    UserModel user_;
    ClassListEnrollmentModel enrollment_;
};

}  // namespace veltra
