#include "features/exam_list/view/exam_list_screen.h"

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
#include "core/widgets/modal_dialog.h"
#include "core/widgets/screen_header.h"
#include "features/class_list/model/class_list_repository.h"
#include "features/exam_list/view/exam_list_card.h"
#include "features/exam_list/view/exam_list_filters.h"
#include "features/exam_list/view/exam_session_page.h"
#include "features/exam_list/view/extend_exam_access_dialog.h"
#include "features/exam_list/view/reopen_exam_access_dialog.h"
#include "features/exam_list/view/start_exam_access_dialog.h"
#include "platform/navigator.h"
#include "platform/notices.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>

namespace veltra {

using exam_list::ExamFilter;
using exam_list::ExamSort;

namespace {

constexpr int kPageMargin = 24;
constexpr int kPlaceholderCards = 6;

CardGridOptions gridOptions(int maxItemWidth = 0) { return {{{1180, 3}, {780, 2}}, 276, 14, maxItemWidth}; }

FilterBar::Options filterBarOptions() {
    FilterBar::Options o;
    o.searchHint = QStringLiteral("Search exam term");
    for (const auto &choice : exam_list::examFilterChoices()) o.choices.append({choice.label, choice.iconName});
    o.checkMarkOnSelected = false;
    for (const auto &choice : exam_list::examSortChoices()) o.sortChoices.append({choice.menuText, choice.label});
    o.sortToolTip = QStringLiteral("Sort exams");
    o.oneRowMinWidth = 980;
    o.searchWidth = 330;
    return o;
}

// Which control of which card has the keyboard focus, so a redrawn grid can give it back.
struct CardFocus {
    qint64 examId = 0;
    enum class Part { card, action, extend } part = Part::card;
};

std::optional<CardFocus> cardFocusIn(const QWidget *grid) {
    // The window's own focus widget: also the one it gets back when a dialog over it closes.
    QWidget *focused = grid->window()->focusWidget();
    if (!focused || !grid->isAncestorOf(focused)) return std::nullopt;
    for (QWidget *w = focused; w && w != grid; w = w->parentWidget()) {
        if (auto *card = qobject_cast<ExamListCard *>(w)) {
            CardFocus::Part part = CardFocus::Part::card;
            if (focused == card->actionButton()) part = CardFocus::Part::action;
            else if (focused == card->extendButton()) part = CardFocus::Part::extend;
            return CardFocus{card->exam().id, part};
        }
    }
    return std::nullopt;
}

void restoreCardFocus(const QList<QWidget *> &cards, const CardFocus &focus) {
    for (QWidget *w : cards) {
        auto *card = static_cast<ExamListCard *>(w);
        if (card->exam().id != focus.examId) continue;
        QWidget *target = card;
        if (focus.part == CardFocus::Part::action) target = card->actionButton();
        if (focus.part == CardFocus::Part::extend && card->extendButton()) target = card->extendButton();
        if (!target->isEnabled()) target = card;
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
}

}  // namespace

ExamListScreen::ExamListScreen(UserModel user, ClassListEnrollmentModel enrollment, QWidget *parent)
    : QWidget(parent), user_(std::move(user)), enrollment_(std::move(enrollment)) {
    setObjectName(QStringLiteral("examListScreen"));
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, c.surface);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    body_ = new QStackedWidget(this);
    layout->addWidget(body_, 1);

    loadingView_ = new LoadingSkeleton(kPlaceholderCards, gridOptions(420));
    loadingView_->setContentsMargins(kPageMargin, 16, kPageMargin, kPageMargin);
    body_->addWidget(loadingView_);

    retryButton_ = new AppButton(ButtonKind::filled, QStringLiteral("refresh"), QStringLiteral("Retry"));
    connect(retryButton_, &QPushButton::clicked, this, &ExamListScreen::refreshExamList);
    failureView_ = new MessageView(QStringLiteral("error_outline"), c.error, QStringLiteral("Exam list unavailable"),
                                   QStringLiteral("Unable to load exam list."));
    failureView_->setButton(retryButton_);
    body_->addWidget(failureView_);

    emptyView_ = new MessageView(QStringLiteral("assignment"), c.primary, QStringLiteral("No exams found"),
                                 QStringLiteral("This class does not have any synced exams yet."));
    body_->addWidget(emptyView_);

    loadedView_ = buildLoadedView();
    body_->addWidget(loadedView_);

    blankView_ = new QWidget;
    body_->addWidget(blankView_);

    examListBloc_ = sl.get<ExamListBloc>();
    connect(examListBloc_.get(), &platform::BlocBase::stateChanged, this, &ExamListScreen::onStateChanged);
    render();
    reloadExamList();
}

ExamListScreen::~ExamListScreen() {
    if (examListBloc_) examListBloc_->close();
}

QWidget *ExamListScreen::buildHeader() {
    auto *header = new ScreenHeader(QStringLiteral("Exams"), this);
    auto *back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back to classes"), header);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto *navigator = platform::Navigator::of(this); navigator && navigator->canPop()) navigator->pop();
    });
    header->setLeading(back);
    QStringList line{classTitle()};
    if (const auto subtitle = classSubtitle(); subtitle && !subtitle->isEmpty()) line << *subtitle;
    line << studentName();
    header->setSubtitle(line.join(QStringLiteral(" | ")));
    syncButton_ = new IconButton(QStringLiteral("refresh"), QStringLiteral("Sync exam list"), header);
    connect(syncButton_, &QToolButton::clicked, this, &ExamListScreen::refreshExamList);
    header->addAction(syncButton_);
    header->addAction(new AppExitButton(header));
    return header;
}

QWidget *ExamListScreen::buildLoadedView() {
    auto *view = new QWidget;
    auto *loaded = new QVBoxLayout(view);
    loaded->setContentsMargins(0, 0, 0, 0);
    loaded->setSpacing(0);
    filterBar_ = new FilterBar(filterBarOptions(), view);
    filterBar_->setContentsMargins(kPageMargin, 16, kPageMargin, 14);
    connect(filterBar_, &FilterBar::changed, this, &ExamListScreen::render);
    loaded->addWidget(filterBar_);
    results_ = new QStackedWidget(view);
    grid_ = new CardGrid(gridOptions(), results_);
    grid_->setGridMargins(QMargins(kPageMargin, 2, kPageMargin, kPageMargin));
    results_->addWidget(grid_);
    auto *clear = new AppButton(ButtonKind::outlined, QStringLiteral("close"), QStringLiteral("Clear"));
    connect(clear, &QPushButton::clicked, this, &ExamListScreen::clearFilters);
    noMatchView_ = new MessageView(QStringLiteral("filter_alt_off"), AppTheme::light().mutedOnSurface(),
                                   QStringLiteral("No matching exams"),
                                   QStringLiteral("Adjust the search text or status filter."));
    noMatchView_->setButton(clear);
    results_->addWidget(noMatchView_);
    loaded->addWidget(results_, 1);
    return view;
}

qint64 ExamListScreen::classListId() const { return enrollment_.classListId(); }

ExamListRequested ExamListScreen::request() const { return ExamListRequested{classListId(), user_.id()}; }

QString ExamListScreen::classTitle() const {
    const ClassListModel &c = enrollment_.classList();
    if (c.classCode()) return *c.classCode();
    if (c.className()) return *c.className();
    return QStringLiteral("Class ") + QString::number(c.classId());
}

std::optional<QString> ExamListScreen::classSubtitle() const {
    const ClassListModel &c = enrollment_.classList();
    return c.classCode() ? c.className() : std::nullopt;
}

QString ExamListScreen::studentName() const {
    const QString displayName = user_.student().displayName();
    if (!displayName.isEmpty()) return displayName;
    if (user_.username()) return *user_.username();
    return QStringLiteral("Student");
}

void ExamListScreen::reloadExamList() { examListBloc_->add(request()); }

void ExamListScreen::refreshExamList() {
    if (syncing_) return;
    syncAndReloadExamList();
}

QCoro::Task<> ExamListScreen::syncAndReloadExamList() {
    QPointer<ExamListScreen> self(this);
    setSyncing(true);
    auto syncing = syncForScreen("exam list");
    const std::optional<qint64> totalRows = co_await std::move(syncing);
    if (!self) co_return;
    bool synced = totalRows.has_value();
    bool closePage = false;
    if (synced) {
        try {
            auto checking = currentClassIsStillAvailable();
            closePage = !(co_await std::move(checking));
        } catch (const std::exception &e) {
            qCWarning(log::sync) << "reading the class lists after a synchronisation failed:" << e.what();
            synced = false;
        }
    }
    if (!self) co_return;
    platform::Navigator *navigator = platform::Navigator::of(this);
    // An exam opened meanwhile stays open: only this page, when it is on top, is closed.
    if (closePage && !(navigator && navigator->top() == this && navigator->canPop())) closePage = false;
    if (!synced) {
        reloadExamList();
        showSnackBar(QStringLiteral("Sync failed. Showing the last local exam list."));
    } else if (closePage) {
        showSnackBar(QStringLiteral("This class list is no longer available. Returning to class list."));
    } else {
        reloadExamList();
        showSnackBar(QStringLiteral("Database synced. ") + QString::number(*totalRows) +
                     QStringLiteral(" records updated."));
    }
    setSyncing(false);
    if (closePage) navigator->pop();
}

QCoro::Task<bool> ExamListScreen::currentClassIsStillAvailable() {
    std::shared_ptr<ClassListRepository> repository = sl.get<ClassListRepository>();
    auto loading = repository->getStudentClassLists(user_.student().id());
    const QList<ClassListEnrollmentModel> enrollments = co_await std::move(loading);
    const qint64 id = classListId();
    co_return std::any_of(enrollments.begin(), enrollments.end(),
                          [id](const ClassListEnrollmentModel &e) { return e.classListId() == id; });
}

void ExamListScreen::setSyncing(bool syncing) {
    syncing_ = syncing;
    syncButton_->setEnabled(!syncing);
    syncButton_->setToolTip(syncing ? QStringLiteral("Syncing exam list") : QStringLiteral("Sync exam list"));
    syncButton_->setBusy(syncing);
    retryButton_->setEnabled(!syncing);
    retryButton_->setText(syncing ? QStringLiteral("Syncing...") : QStringLiteral("Retry"));
    retryButton_->setBusy(syncing);
}

// Empties the search, and sets the filter to "All" and the sort key to "Schedule".
void ExamListScreen::clearFilters() { filterBar_->clearFilters(); }

void ExamListScreen::showSnackBar(const QString &text, platform::NoticeKind kind) {
    // Only while this page is on top: a synchronisation that ends while an exam is open must not
    // speak over the exam.
    platform::Navigator *navigator = platform::Navigator::of(this);
    if (navigator && navigator->top() != this) return;
    platform::Notices::show(this, text, platform::Notices::kDefaultDuration, kind);
}

QCoro::Task<> ExamListScreen::handleExamAction(ExamListItemModel exam, DateTime now) {
    QPointer<ExamListScreen> self(this);
    using A = ExamListAvailability;
    const A availability = exam.availability(now);
    switch (availability) {
    case A::available: {
        // Dialogs are children of the screen, so they close with it (a synchronisation may).
        auto asking = ModalDialog::askFor(new StartExamAccessDialog(exam, this), &StartExamAccessDialog::input);
        const auto input = co_await std::move(asking);
        if (!self || !input) co_return;
        examListBloc_->add(ExamStartAccessSubmitted{exam.id, exam.classlistId, user_.id(), input->password,
                                                    input->permitNumber});
        co_return;
    }
    case A::pendingSubmission:
        showSnackBar(QStringLiteral("Submitting saved answers for ") + exam.title() + QStringLiteral("..."));
        examListBloc_->add(ExamPendingSubmissionRetried{exam.id, exam.classlistId, user_.id()});
        co_return;
    case A::closed:
    case A::ended:
    case A::reopenRequired:
    case A::reopenAvailable: {
        auto asking = ModalDialog::askFor(new ReopenExamAccessDialog(exam, this), &ReopenExamAccessDialog::input);
        const auto input = co_await std::move(asking);
        if (!self || !input) co_return;
        examListBloc_->add(ExamReopenAccessSubmitted{exam.id, exam.classlistId, user_.id(), input->password});
        co_return;
    }
    case A::submitted:
        showSnackBar(exam.title() + QStringLiteral(" is already submitted."));
        co_return;
    case A::upcoming:
        showSnackBar(exam.title() + QStringLiteral(" is not available yet."));
        co_return;
    }
}

QCoro::Task<> ExamListScreen::handleExamExtension(ExamListItemModel exam) {
    QPointer<ExamListScreen> self(this);
    auto asking = ModalDialog::askFor(new ExtendExamAccessDialog(exam, this), &ExtendExamAccessDialog::input);
    const auto input = co_await std::move(asking);
    if (!self || !input) co_return;
    examListBloc_->add(ExamExtensionAccessSubmitted{exam.id, exam.classlistId, user_.id(), input->password});
}

QCoro::Task<> ExamListScreen::openExamSession(ExamAccessGranted granted) {
    QPointer<ExamListScreen> self(this);
    platform::Navigator *navigator = platform::Navigator::of(this);
    // One exam at a time: a grant that arrives while another exam page is open is dropped, and
    // an access dialog still open behind a starting exam is closed without input.
    if (!navigator || navigator->top() != this) co_return;
    for (ExamAccessDialog *dialog : findChildren<ExamAccessDialog *>()) dialog->reject();
    ExamSessionRequest request;
    request.userId = granted.userId;
    request.classlistId = granted.exam.classlistId;
    request.examId = granted.exam.id;
    request.accessMode =
        granted.accessMode == ExamAccessMode::reopen ? ExamSessionAccessMode::reopen : ExamSessionAccessMode::start;
    request.permitNumber = granted.permitNumber;
    request.reopenMinutes = granted.reopenMinutes;
    request.classTitle = classTitle();
    request.classSubtitle = classSubtitle();
    request.studentName = studentName();
    auto shown = navigator->push(sl.get<ExamSessionPage>()->create(request));
    co_await std::move(shown);
    if (!self) co_return;
    reloadExamList();
}

void ExamListScreen::onStateChanged() {
    const ExamListState &state = examListBloc_->state();
    if (const auto *denied = std::get_if<ExamAccessDenied>(&state)) {
        showSnackBar(denied->message, platform::NoticeKind::error);
    } else if (const auto *granted = std::get_if<ExamAccessGranted>(&state)) {
        openExamSession(*granted);
    } else if (const auto *loaded = std::get_if<ExamListLoaded>(&state); loaded && loaded->message) {
        showSnackBar(*loaded->message);
    }
    render();
}

void ExamListScreen::render() {
    const ExamListState &state = examListBloc_->state();
    if (std::holds_alternative<ExamListInitial>(state) || std::holds_alternative<ExamListLoading>(state)) {
        body_->setCurrentWidget(loadingView_);
    } else if (const auto *failure = std::get_if<ExamListFailure>(&state)) {
        failureView_->setText(failure->message);
        body_->setCurrentWidget(failureView_);
    } else if (const auto *loaded = std::get_if<ExamListLoaded>(&state)) {
        if (loaded->exams.empty()) {
            body_->setCurrentWidget(emptyView_);
        } else {
            body_->setCurrentWidget(loadedView_);
            renderLoaded(*loaded);
        }
    } else {
        // Access granted or denied: the list follows at once. Blanking it in between would
        // flicker and take the keyboard focus away from the card the student is on.
        if (body_->currentWidget() != loadedView_) body_->setCurrentWidget(blankView_);
    }
}

void ExamListScreen::renderLoaded(const ExamListLoaded &loaded) {
    // One instant for the filter, every card's availability and the actions they start.
    const DateTime now = nowDateTime();
    const std::vector<ExamListItemModel> shown =
        exam_list::applyFilters(loaded.exams, filterBar_->searchText(), static_cast<ExamFilter>(filterBar_->choice()),
                                static_cast<ExamSort>(filterBar_->sortKey()), now);
    filterBar_->setCount(static_cast<qsizetype>(shown.size()), static_cast<qsizetype>(loaded.exams.size()));
    const std::optional<CardFocus> focus = cardFocusIn(grid_);
    // Parked on the grid while its cards are replaced: a hidden focus widget would pass the focus
    // on with Tab semantics, which scrolls the grid.
    if (focus) grid_->setFocus(Qt::OtherFocusReason);
    QList<QWidget *> cards;
    cards.reserve(static_cast<qsizetype>(shown.size()));
    for (const ExamListItemModel &exam : shown) {
        const bool busy = loaded.retryingExamIds.count(exam.id) > 0;
        auto *card = new ExamListCard(exam, exam.availability(now), busy, grid_->content());
        connect(card, &ExamListCard::actionRequested, this, [this, exam, now] { handleExamAction(exam, now); });
        connect(card, &ExamListCard::extendRequested, this, [this, exam] { handleExamExtension(exam); });
        cards << card;
    }
    grid_->setCards(cards);
    results_->setCurrentWidget(shown.empty() ? static_cast<QWidget *>(noMatchView_) : grid_);
    if (focus) restoreCardFocus(cards, *focus);
}

}  // namespace veltra
