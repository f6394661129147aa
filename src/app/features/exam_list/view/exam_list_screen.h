#pragma once

#include "core/database/date_time.h"
#include "core/widgets/list_page.h"
#include "features/auth/model/user_model.h"
#include "features/class_list/model/class_list_enrollment_model.h"
#include "features/exam_list/viewmodel/exam_list_bloc.h"
#include "platform/clock.h"
#include "platform/notices.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace veltra {

// The exams of one class list as a grid of cards with their availability, schedule and
// attempt. From a card the student starts, reopens, extends or resubmits an exam: the screen
// collects the passwords with the access dialogs, sends the state machine the matching event and
// opens the exam when access is granted, reloading the list when the exam page closes. The
// header synchronises with the server and leaves the page when the class list is gone.
//
// State: the exam list state machine, and in the page the syncing flag and in its filter bar the
// search text, the status filter (exam_list::ExamFilter, "All" first) and the sort key
// (exam_list::ExamSort, "Schedule" first).
class ExamListScreen : public ListPage {
    Q_OBJECT
public:
    ExamListScreen(UserModel user, ClassListEnrollmentModel enrollment, QWidget *parent = nullptr);
    ~ExamListScreen() override;

    const ClassListEnrollmentModel &enrollment() const { return enrollment_; }

private:
    qint64 classListId() const;
    ExamListRequested request() const;

    void reloadExamList();
    QCoro::Task<> syncAndReloadExamList();
    QCoro::Task<bool> currentClassIsStillAvailable();
    QCoro::Task<> handleExamAction(ExamListItemModel exam, DateTime now);
    QCoro::Task<> handleExamExtension(ExamListItemModel exam);
    QCoro::Task<> openExamSession(ExamAccessGranted granted);
    void showSnackBar(const QString &text, platform::NoticeKind kind = platform::NoticeKind::info);

    // Reacts once to a new state, then redraws the body.
    void onStateChanged();
    void render();
    void renderLoaded(const ExamListLoaded &loaded);

    UserModel user_;
    ClassListEnrollmentModel enrollment_;
    std::shared_ptr<platform::Clock> clock_;
    // The instant of the last redraw of the list: the one its cards' actions use.
    DateTime renderedAt_;
    std::shared_ptr<ExamListBloc> examListBloc_;
};

}  // namespace veltra
