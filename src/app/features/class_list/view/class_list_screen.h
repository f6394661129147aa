#pragma once

#include "core/widgets/list_page.h"
#include "features/auth/model/user_model.h"
#include "features/class_list/model/class_list_enrollment_model.h"

#include <QCoroTask>

#include <memory>

namespace veltra {

class ClassListBloc;

// The first screen after sign-in: the student's class lists as a grid of cards, with search,
// an exam filter, sorting and a synchronisation from the header. Opening a card pushes the
// exam list of that class list and reloads on return.
//
// State: the class list state machine, and in the page the syncing flag and in its filter bar
// the search text, the filter (class_list::ClassFilter, "All" first) and the sort key
// (class_list::ClassSort, "Code" first).
class ClassListScreen : public ListPage {
    Q_OBJECT
public:
    explicit ClassListScreen(UserModel user, QWidget *parent = nullptr);
    ~ClassListScreen() override;

    const UserModel &user() const { return user_; }

private:
    void reloadClassList();
    QCoro::Task<> syncAndReloadClassList();
    QCoro::Task<> openClass(ClassListEnrollmentModel enrollment);
    void render();

    UserModel user_;
    std::shared_ptr<ClassListBloc> classListBloc_;
};

}  // namespace veltra
