#pragma once

#include "features/auth/model/user_model.h"
#include "features/class_list/model/class_list_enrollment_model.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedWidget;

namespace veltra {

class AppButton;
class CardGrid;
class ClassListBloc;
class FilterBar;
class IconButton;
class MessageView;

// The first screen after sign-in: the student's class lists as a grid of cards, with search,
// an exam filter, sorting and a synchronisation from the header. Opening a card pushes the
// exam list of that class list and reloads on return.
//
// State: the class list state machine, the syncing flag, and in the filter bar the search text,
// the filter (ClassFilter, "All" first) and the sort key (ClassSort, "Code" first).
class ClassListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ClassListScreen(UserModel user, QWidget *parent = nullptr);
    ~ClassListScreen() override;

    const UserModel &user() const { return user_; }

private:
    // The students id (not the account's); every class list request uses it.
    qint64 studentId() const;
    QString studentName() const;
    std::optional<QString> headerUserCode() const;

    void reloadClassList();
    void refreshClassList();
    QCoro::Task<> syncAndReloadClassList();
    QList<ClassListEnrollmentModel> applyFilters(const QList<ClassListEnrollmentModel> &classLists) const;
    void clearFilters();
    void showSnackBar(const QString &text);
    QCoro::Task<> openClass(ClassListEnrollmentModel enrollment);

    void render();
    void renderLoaded(const QList<ClassListEnrollmentModel> &classLists);
    void setSyncing(bool syncing);

    UserModel user_;
    std::shared_ptr<ClassListBloc> classListBloc_;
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
