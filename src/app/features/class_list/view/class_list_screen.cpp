#include "features/class_list/view/class_list_screen.h"

#include "core/di/injection_container.h"
#include "core/logging.h"
#include "core/services/screen_sync.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/card_grid.h"
#include "core/widgets/filter_bar.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/loading_skeleton.h"
#include "core/widgets/message_view.h"
#include "core/widgets/screen_header.h"
#include "features/class_list/view/class_exams_page.h"
#include "features/class_list/view/class_list_card.h"
#include "features/class_list/view/class_list_filters.h"
#include "features/class_list/viewmodel/class_list_bloc/class_list_bloc.h"
#include "platform/navigator.h"
#include "platform/notices.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace veltra {

namespace {

constexpr int kPageMargin = 24;
constexpr int kPlaceholderCards = 6;

CardGridOptions gridOptions(int maxItemWidth = 0) { return {{{1160, 3}, {760, 2}}, 250, 14, maxItemWidth}; }

FilterBar::Options filterBarOptions() {
    FilterBar::Options o;
    o.searchHint = QStringLiteral("Search class code or name");
    // In the order of ClassFilter and ClassSort.
    o.choices = {{QStringLiteral("All"), QStringLiteral("grid_view")},
                 {QStringLiteral("With exams"), QStringLiteral("assignment")},
                 {QStringLiteral("No exams"), QStringLiteral("inbox")}};
    o.checkMarkOnSelected = true;
    o.sortChoices = {{QStringLiteral("Sort by code"), QStringLiteral("Code")},
                     {QStringLiteral("Sort by name"), QStringLiteral("Name")},
                     {QStringLiteral("Sort by exam count"), QStringLiteral("Exams")}};
    o.sortToolTip = QStringLiteral("Sort class list");
    o.oneRowMinWidth = 920;
    o.searchWidth = 330;
    return o;
}

}  // namespace

ClassListScreen::ClassListScreen(UserModel user, QWidget *parent) : QWidget(parent), user_(std::move(user)) {
    setObjectName(QStringLiteral("classListScreen"));
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, c.surface);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new ScreenHeader(QStringLiteral("Class List"), this);
    const std::optional<QString> code = headerUserCode();
    header->setSubtitle(code && !code->isEmpty() ? studentName() + QStringLiteral("  |  ") + *code : studentName());
    syncButton_ = new IconButton(QStringLiteral("refresh"), QStringLiteral("Sync class list"), header);
    connect(syncButton_, &QToolButton::clicked, this, &ClassListScreen::refreshClassList);
    header->addAction(syncButton_);
    header->addAction(new AppExitButton(header));
    layout->addWidget(header);

    body_ = new QStackedWidget(this);
    layout->addWidget(body_, 1);

    loadingView_ = new LoadingSkeleton(kPlaceholderCards, gridOptions(420));
    loadingView_->setContentsMargins(kPageMargin, 16, kPageMargin, kPageMargin);
    body_->addWidget(loadingView_);

    retryButton_ = new AppButton(ButtonKind::filled, QStringLiteral("refresh"), QStringLiteral("Retry"));
    connect(retryButton_, &QPushButton::clicked, this, &ClassListScreen::refreshClassList);
    failureView_ = new MessageView(QStringLiteral("error_outline"), c.error, QStringLiteral("Class list unavailable"),
                                   ClassListBloc::failureMessage());
    failureView_->setButton(retryButton_);
    body_->addWidget(failureView_);

    emptyView_ = new MessageView(QStringLiteral("school"), c.primary, QStringLiteral("No classes found"),
                                 QStringLiteral("Your synced account is not enrolled in any class list."));
    body_->addWidget(emptyView_);

    loadedView_ = new QWidget;
    auto *loaded = new QVBoxLayout(loadedView_);
    loaded->setContentsMargins(0, 0, 0, 0);
    loaded->setSpacing(0);
    filterBar_ = new FilterBar(filterBarOptions(), loadedView_);
    filterBar_->setContentsMargins(kPageMargin, 16, kPageMargin, 14);
    connect(filterBar_, &FilterBar::changed, this, &ClassListScreen::render);
    loaded->addWidget(filterBar_);
    results_ = new QStackedWidget(loadedView_);
    grid_ = new CardGrid(gridOptions(), results_);
    grid_->setGridMargins(QMargins(kPageMargin, 2, kPageMargin, kPageMargin));
    results_->addWidget(grid_);
    auto *clear = new AppButton(ButtonKind::outlined, QStringLiteral("close"), QStringLiteral("Clear"));
    connect(clear, &QPushButton::clicked, this, &ClassListScreen::clearFilters);
    noMatchView_ = new MessageView(QStringLiteral("filter_alt_off"), theme.mutedOnSurface(),
                                   QStringLiteral("No matching classes"),
                                   QStringLiteral("Adjust the search text or availability filter."));
    noMatchView_->setButton(clear);
    results_->addWidget(noMatchView_);
    loaded->addWidget(results_, 1);
    body_->addWidget(loadedView_);

    blankView_ = new QWidget;
    body_->addWidget(blankView_);

    classListBloc_ = sl.get<ClassListBloc>();
    connect(classListBloc_.get(), &platform::BlocBase::stateChanged, this, &ClassListScreen::render);
    render();
    reloadClassList();
}

ClassListScreen::~ClassListScreen() {
    if (classListBloc_) classListBloc_->close();
}

qint64 ClassListScreen::studentId() const { return user_.student().id(); }

QString ClassListScreen::studentName() const {
    const QString displayName = user_.student().displayName();
    if (!displayName.isEmpty()) return displayName;
    if (user_.username()) return *user_.username();
    return QStringLiteral("Student");
}

std::optional<QString> ClassListScreen::headerUserCode() const {
    if (user_.student().userCode()) return user_.student().userCode();
    return user_.userCode();
}

void ClassListScreen::reloadClassList() { classListBloc_->add(ClassListRequested{studentId()}); }

void ClassListScreen::refreshClassList() {
    if (syncing_) return;
    syncAndReloadClassList();
}

QCoro::Task<> ClassListScreen::syncAndReloadClassList() {
    QPointer<ClassListScreen> self(this);
    setSyncing(true);
    auto syncing = syncForScreen("class list");
    const std::optional<qint64> totalRows = co_await std::move(syncing);
    if (!self) co_return;
    reloadClassList();
    showSnackBar(totalRows ? QStringLiteral("Database synced. ") + QString::number(*totalRows) +
                                 QStringLiteral(" records updated.")
                           : QStringLiteral("Sync failed. Showing the last local class list."));
    setSyncing(false);
}

void ClassListScreen::setSyncing(bool syncing) {
    syncing_ = syncing;
    syncButton_->setEnabled(!syncing);
    syncButton_->setToolTip(syncing ? QStringLiteral("Syncing class list") : QStringLiteral("Sync class list"));
    syncButton_->setBusy(syncing);
    retryButton_->setEnabled(!syncing);
    retryButton_->setText(syncing ? QStringLiteral("Syncing...") : QStringLiteral("Retry"));
    retryButton_->setBusy(syncing);
}

QList<ClassListEnrollmentModel> ClassListScreen::applyFilters(const QList<ClassListEnrollmentModel> &classLists) const {
    return applyClassListFilters(classLists, filterBar_->searchText(), static_cast<ClassFilter>(filterBar_->choice()),
                                 static_cast<ClassSort>(filterBar_->sortKey()));
}

// Empties the search, and sets the filter to "All" and the sort key to "Code".
void ClassListScreen::clearFilters() { filterBar_->clearFilters(); }

void ClassListScreen::showSnackBar(const QString &text) { platform::Notices::show(this, text); }

QCoro::Task<> ClassListScreen::openClass(ClassListEnrollmentModel enrollment) {
    QPointer<ClassListScreen> self(this);
    platform::Navigator *navigator = platform::Navigator::of(this);
    if (!navigator) co_return;
    auto shown = navigator->push(sl.get<ClassExamsPage>()->create(user_, enrollment));
    co_await std::move(shown);
    if (!self) co_return;
    // Exam counts may have changed while the exam list synchronised.
    reloadClassList();
}

void ClassListScreen::render() {
    const ClassListState &state = classListBloc_->state();
    if (std::holds_alternative<ClassListInitial>(state) || std::holds_alternative<ClassListLoading>(state)) {
        body_->setCurrentWidget(loadingView_);
    } else if (const auto *failure = std::get_if<ClassListFailure>(&state)) {
        failureView_->setText(failure->message);
        body_->setCurrentWidget(failureView_);
    } else if (const auto *loaded = std::get_if<ClassListLoaded>(&state)) {
        if (loaded->classLists.isEmpty()) {
            body_->setCurrentWidget(emptyView_);
        } else {
            renderLoaded(loaded->classLists);
            body_->setCurrentWidget(loadedView_);
        }
    } else {
        body_->setCurrentWidget(blankView_);
    }
}

void ClassListScreen::renderLoaded(const QList<ClassListEnrollmentModel> &classLists) {
    const QList<ClassListEnrollmentModel> shown = applyFilters(classLists);
    filterBar_->setCount(shown.size(), classLists.size());
    QList<QWidget *> cards;
    for (const ClassListEnrollmentModel &enrollment : shown) {
        auto *card = new ClassListCard(enrollment);
        connect(card, &Card::activated, this, [this, enrollment] { openClass(enrollment); });
        cards << card;
    }
    grid_->setCards(cards);
    results_->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget *>(noMatchView_) : grid_);
}

}  // namespace veltra
