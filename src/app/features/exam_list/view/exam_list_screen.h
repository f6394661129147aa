#pragma once

#include "core/database/date_time.h"
#include "features/auth/model/user_model.h"
#include "features/class_list/model/class_list_enrollment_model.h"
#include "features/exam_list/viewmodel/exam_list_bloc.h"
#include "platform/notices.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedWidget;

namespace veltra {

class AppButton;
class CardGrid;
class FilterBar;
class IconButton;
class MessageView;

// The exams of one class list as a grid of cards with their availability, schedule and
// attempt. From a card the student starts, reopens, extends or resubmits an exam: the screen
// collects the passwords with the access dialogs, sends the state machine the matching event and
// opens the exam when access is granted, reloading the list when the exam page closes. The
// header synchronises with the server and leaves the page when the class list is gone.
//
// State: the exam list state machine, the syncing flag, and in the filter bar the search text,
// the status filter (exam_list::ExamFilter, "All" first) and the sort key (exam_list::ExamSort,
// "Schedule" first).
class ExamListScreen : public QWidget {
    Q_OBJECT
public:
    ExamListScreen(UserModel user, ClassListEnrollmentModel enrollment, QWidget *parent = nullptr);
    ~ExamListScreen() override;

    const ClassListEnrollmentModel &enrollment() const { return enrollment_; }

private:
    qint64 classListId() const;
    ExamListRequested request() const;
    QString classTitle() const;
    std::optional<QString> classSubtitle() const;
    QString studentName() const;

    void reloadExamList();
    void refreshExamList();
    QCoro::Task<> syncAndReloadExamList();
    QCoro::Task<bool> currentClassIsStillAvailable();
    void clearFilters();
    QCoro::Task<> handleExamAction(ExamListItemModel exam, DateTime now);
    QCoro::Task<> handleExamExtension(ExamListItemModel exam);
    QCoro::Task<> openExamSession(ExamAccessGranted granted);
    void showSnackBar(const QString &text, platform::NoticeKind kind = platform::NoticeKind::info);

    QWidget *buildHeader();
    QWidget *buildLoadedView();
    // Reacts once to a new state, then redraws the body.
    void onStateChanged();
    void render();
    void renderLoaded(const ExamListLoaded &loaded);
    void setSyncing(bool syncing);

    UserModel user_;
    ClassListEnrollmentModel enrollment_;
    std::shared_ptr<ExamListBloc> examListBloc_;
    bool syncing_ = false;

    IconButton *syncButton_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *loadingView_ = nullptr;
    MessageView *failureView_ = nullptr;
    AppButton *retryButton_ = nullptr;
    MessageView *emptyView_ = nullptr;
    QWidget *loadedView_ = nullptr;
    QWidget *blankView_ = nullptr;
    FilterBar *filterBar_ = nullptr;
    QStackedWidget *results_ = nullptr;
    CardGrid *grid_ = nullptr;
    MessageView *noMatchView_ = nullptr;
};

}  // namespace veltra
