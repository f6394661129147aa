#pragma once

#include "features/auth/model/user_model.h"
#include "features/class_list/model/class_list_enrollment_model.h"

#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QActionGroup;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace veltra {

class BusyIcon;
class ClassListBloc;

// The first screen after sign-in: the student's class lists as a grid of cards, with search,
// an exam filter, sorting and a synchronisation from the header. Opening a card pushes the
// exam list of that class list and reloads on return.
class ClassListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ClassListScreen(UserModel user, QWidget *parent = nullptr);
    ~ClassListScreen() override;

    const UserModel &user() const { return user_; }

private:
    friend struct ClassListScreenTestAccess;

    enum class ClassFilter { all, withExams, noExams };
    enum class ClassSort { code, name, examCount };

    // The students id (not the account's); every class list request uses it.
    qint64 studentId() const;
    QString studentName() const;
    std::optional<QString> headerUserCode() const;

    void reloadClassList();
    void refreshClassList();
    QCoro::Task<> syncAndReloadClassList();
    QList<ClassListEnrollmentModel> applyFilters(const QList<ClassListEnrollmentModel> &classLists) const;
    static QList<ClassListEnrollmentModel> applyFilters(const QList<ClassListEnrollmentModel> &classLists,
                                                        const QString &searchText, ClassFilter filter,
                                                        ClassSort sort);
    static int compareText(const std::optional<QString> &a, const std::optional<QString> &b);
    void clearFilters();
    bool hasActiveFilters() const;
    void showSnackBar(const QString &text);
    QCoro::Task<> openClass(ClassListEnrollmentModel enrollment);

    QWidget *buildHeader();
    QWidget *buildFilterBar();
    QWidget *buildLoadingView();
    void render();
    void renderLoaded(const QList<ClassListEnrollmentModel> &classLists);
    void rebuildCards(const QList<ClassListEnrollmentModel> &shown);
    void setSyncing(bool syncing);
    void setFilter(ClassFilter filter);
    void setSort(ClassSort sort);
    void updateFilterControls();

    UserModel user_;
    std::shared_ptr<ClassListBloc> classListBloc_;

    QString searchText_;
    ClassFilter filter_ = ClassFilter::all;
    ClassSort sort_ = ClassSort::code;
    bool syncing_ = false;

    // Header
    QToolButton *syncButton_ = nullptr;
    BusyIcon *syncBusy_ = nullptr;
    QIcon refreshIcon_;

    // Body
    QStackedWidget *body_ = nullptr;
    QWidget *loadingView_ = nullptr;
    QWidget *failureView_ = nullptr;
    QPushButton *retryButton_ = nullptr;
    BusyIcon *retryBusy_ = nullptr;
    QIcon retryIcon_;
    QWidget *emptyView_ = nullptr;
    QWidget *loadedView_ = nullptr;
    QWidget *blankView_ = nullptr;

    // Filter bar and results
    QWidget *filterBar_ = nullptr;
    QLineEdit *searchField_ = nullptr;
    QAction *clearSearchAction_ = nullptr;
    QButtonGroup *filterGroup_ = nullptr;
    QPushButton *sortButton_ = nullptr;
    QLabel *sortLabel_ = nullptr;
    QMenu *sortMenu_ = nullptr;
    QActionGroup *sortActions_ = nullptr;
    QToolButton *clearFiltersButton_ = nullptr;
    QLabel *countLabel_ = nullptr;
    QStackedWidget *results_ = nullptr;
    QScrollArea *gridScroll_ = nullptr;
    QWidget *grid_ = nullptr;
    QWidget *noMatchView_ = nullptr;
};

}  // namespace veltra
