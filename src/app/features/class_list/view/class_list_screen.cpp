#include "features/class_list/view/class_list_screen.h"

#include "core/di/injection_container.h"
#include "core/services/screen_sync.h"
#include "features/class_list/view/class_exams_page.h"
#include "features/class_list/view/class_list_card.h"
#include "features/class_list/view/class_list_filters.h"
#include "features/class_list/viewmodel/class_list_bloc/class_list_bloc.h"
#include "platform/navigator.h"
#include "platform/notices.h"

#include <QPointer>

namespace veltra {

using class_list::ClassFilter;
using class_list::ClassSort;

namespace {

ListPage::Options pageOptions(const UserModel &user) {
    ListPage::Options o;
    o.title = QStringLiteral("Class List");
    const StudentModel &student = user.student;
    o.student = {ListPage::studentName(student.displayName(), user.username),
                 student.userCode ? student.userCode : user.userCode};
    o.syncLabel = QStringLiteral("Sync class list");
    o.syncingLabel = QStringLiteral("Syncing class list");
    o.failure = {QStringLiteral("error_outline"), QStringLiteral("Class list unavailable"),
                 ClassListBloc::failureMessage()};
    o.empty = {QStringLiteral("school"), QStringLiteral("No classes found"),
               QStringLiteral("Your synced account is not enrolled in any class list.")};
    o.noMatch = {QStringLiteral("filter_alt_off"), QStringLiteral("No matching classes"),
                 QStringLiteral("Adjust the search text or availability filter.")};
    o.filters = class_list::filterBarOptions();
    o.grid = {{{1160, 3}, {760, 2}}, 250, 14, 0};
    return o;
}

}  // namespace

// The base class is initialised before the members, so pageOptions reads the user before std::move
// empties it.
ClassListScreen::ClassListScreen(UserModel user, QWidget *parent)
    : ListPage(pageOptions(user), parent), user_(std::move(user)) {
    setObjectName(QStringLiteral("classListScreen"));
    connect(this, &ListPage::syncRequested, this, &ClassListScreen::syncAndReloadClassList);
    connect(this, &ListPage::filtersChanged, this, &ClassListScreen::render);
    classListBloc_ = sl.get<ClassListBloc>();
    connect(classListBloc_.get(), &platform::BlocBase::stateChanged, this, &ClassListScreen::render);
    // Draws the bloc's starting state at once, so the page has content before the first request
    // changes anything.
    render();
    reloadClassList();
}

ClassListScreen::~ClassListScreen() {
    // The bloc is held by shared_ptr, so dropping this reference need not end it; it is closed
    // explicitly.
    if (classListBloc_) classListBloc_->close();
}

// The student's id (not the account's): every class list request uses it.
void ClassListScreen::reloadClassList() { classListBloc_->add(ClassListRequested{user_.student.id}); }

QCoro::Task<> ClassListScreen::syncAndReloadClassList() {
    // The guard becomes null when the widget is destroyed, which can happen while the coroutine is
    // suspended.
    QPointer<ClassListScreen> self(this);
    setSyncing(true);
    auto syncing = syncForScreen("class list");
    const std::optional<qint64> totalRows = co_await std::move(syncing);
    // Nothing of this object may be touched before this check.
    if (!self) co_return;
    // The local list is read again even after a failed sync, and the notice then says that it is
    // the last local one.
    reloadClassList();
    platform::Notices::show(this, totalRows ? syncedText(*totalRows)
                                            : QStringLiteral("Sync failed. Showing the last local class list."));
    setSyncing(false);
}

QCoro::Task<> ClassListScreen::openClass(ClassListEnrollmentModel enrollment) {
    QPointer<ClassListScreen> self(this);
    platform::Navigator *navigator = platform::Navigator::of(this);
    if (!navigator) co_return;
    auto shown = navigator->push(sl.get<ClassExamsPage>()->create(user_, enrollment, navigator));
    co_await std::move(shown);
    if (!self) co_return;
    // Exam counts may have changed while the exam list synchronised.
    reloadClassList();
}

void ClassListScreen::render() {
    const ClassListState &state = classListBloc_->state();
    if (const auto *failure = std::get_if<ClassListFailure>(&state)) {
        showFailure(failure->message);
    } else if (const auto *loaded = std::get_if<ClassListLoaded>(&state)) {
        const QList<ClassListEnrollmentModel> shown =
            class_list::applyFilters(loaded->classLists, filterBar()->searchText(),
                                     static_cast<ClassFilter>(filterBar()->choice()),
                                     static_cast<ClassSort>(filterBar()->sortKey()));
        showLoaded(
            shown, loaded->classLists.size(), [](const ClassListEnrollmentModel &e) { return e.classListId; },
            [this](const ClassListEnrollmentModel &enrollment, QWidget *parent) {
                auto *card = new ClassListCard(enrollment, parent);
                connect(card, &Card::activated, this, [this, enrollment] { openClass(enrollment); });
                return card;
            });
    } else {
        showLoading();
    }
}

}  // namespace veltra
