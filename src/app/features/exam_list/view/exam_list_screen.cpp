#include "features/exam_list/view/exam_list_screen.h"

#include "core/di/injection_container.h"
#include "core/logging.h"
#include "core/services/screen_sync.h"
#include "core/widgets/modal_dialog.h"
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

#include <algorithm>

namespace veltra {

using exam_list::ExamFilter;
using exam_list::ExamSort;

namespace {

QString classTitle(const ClassListModel &c) {
    if (c.classCode) return *c.classCode;
    if (c.className) return *c.className;
    return QStringLiteral("Class ") + QString::number(c.classId);
}

std::optional<QString> classSubtitle(const ClassListModel &c) { return c.classCode ? c.className : std::nullopt; }

ListPage::Options pageOptions(const UserModel &user, const ClassListModel &classList) {
    ListPage::Options o;
    o.title = QStringLiteral("Exams");
    o.context = {classTitle(classList)};
    if (const auto subtitle = classSubtitle(classList); subtitle && !subtitle->isEmpty()) o.context << *subtitle;
    o.student = {ListPage::studentName(user.student.displayName(), user.username), std::nullopt};
    o.backLabel = QStringLiteral("Back to classes");
    o.syncLabel = QStringLiteral("Sync exam list");
    o.syncingLabel = QStringLiteral("Syncing exam list");
    o.failure = {QStringLiteral("error_outline"), QStringLiteral("Exam list unavailable"),
                 QStringLiteral("Unable to load exam list.")};
    o.empty = {QStringLiteral("assignment"), QStringLiteral("No exams found"),
               QStringLiteral("This class does not have any synced exams yet.")};
    o.noMatch = {QStringLiteral("filter_alt_off"), QStringLiteral("No matching exams"),
                 QStringLiteral("Adjust the search text or status filter.")};
    o.filters = exam_list::filterBarOptions();
    o.grid = {{{1180, 3}, {780, 2}}, 276, 14, 0};
    return o;
}

}  // namespace

ExamListScreen::ExamListScreen(UserModel user, ClassListEnrollmentModel enrollment, QWidget *parent)
    : ListPage(pageOptions(user, enrollment.classList), parent), user_(std::move(user)),
      enrollment_(std::move(enrollment)) {
    setObjectName(QStringLiteral("examListScreen"));
    connect(this, &ListPage::backRequested, this, [this] {
        if (auto *navigator = platform::Navigator::of(this); navigator && navigator->canPop()) navigator->pop();
    });
    connect(this, &ListPage::syncRequested, this, &ExamListScreen::syncAndReloadExamList);
    connect(this, &ListPage::filtersChanged, this, &ExamListScreen::render);
    clock_ = sl.get<platform::Clock>();
    examListBloc_ = sl.get<ExamListBloc>();
    connect(examListBloc_.get(), &platform::BlocBase::stateChanged, this, &ExamListScreen::onStateChanged);
    render();
    reloadExamList();
}

ExamListScreen::~ExamListScreen() {
    if (examListBloc_) examListBloc_->close();
}

qint64 ExamListScreen::classListId() const { return enrollment_.classListId; }

ExamListRequested ExamListScreen::request() const { return ExamListRequested{classListId(), user_.id}; }

void ExamListScreen::reloadExamList() { examListBloc_->add(request()); }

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
    const bool onTop = navigator && navigator->top() == this;
    // An exam opened meanwhile stays open: only this page, when it is on top, is closed.
    if (closePage && !(onTop && navigator->canPop())) closePage = false;
    // Nor is the list read behind an open exam: reading it queues the attempts the student can
    // no longer get back into, and the one being sat after its reopen reads as such. The way
    // back from the exam reads it.
    if (!synced) {
        if (onTop) reloadExamList();
        showSnackBar(QStringLiteral("Sync failed. Showing the last local exam list."));
    } else if (closePage) {
        showSnackBar(QStringLiteral("This class list is no longer available. Returning to class list."));
    } else {
        if (onTop) reloadExamList();
        showSnackBar(syncedText(*totalRows));
    }
    setSyncing(false);
    if (closePage) navigator->pop();
}

QCoro::Task<bool> ExamListScreen::currentClassIsStillAvailable() {
    // Read before the wait: the page may be gone when the class lists come back.
    const qint64 id = classListId();
    std::shared_ptr<ClassListRepository> repository = sl.get<ClassListRepository>();
    auto loading = repository->getStudentClassLists(user_.student.id);
    const QList<ClassListEnrollmentModel> enrollments = co_await std::move(loading);
    co_return std::any_of(enrollments.begin(), enrollments.end(),
                          [id](const ClassListEnrollmentModel &e) { return e.classListId == id; });
}

void ExamListScreen::showSnackBar(const QString &text, platform::NoticeKind kind) {
    // Only while this page is on top: a synchronisation that ends while an exam is open must not
    // speak over the exam.
    platform::Navigator *navigator = platform::Navigator::of(this);
    // Without a navigator there is no stack to compare with, so the text is shown.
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
        examListBloc_->add(ExamStartAccessSubmitted{exam.id, exam.classlistId, user_.id, input->password,
                                                    input->permitNumber});
        co_return;
    }
    case A::pendingSubmission:
        showSnackBar(QStringLiteral("Submitting saved answers for ") + exam.title() + QStringLiteral("..."));
        examListBloc_->add(ExamPendingSubmissionRetried{exam.id, exam.classlistId, user_.id});
        co_return;
    case A::closed:
    case A::ended:
    case A::reopenRequired:
    case A::reopenAvailable: {
        auto asking = ModalDialog::askFor(new ReopenExamAccessDialog(exam, clock_, this), &ReopenExamAccessDialog::input);
        const auto input = co_await std::move(asking);
        if (!self || !input) co_return;
        examListBloc_->add(ExamReopenAccessSubmitted{exam.id, exam.classlistId, user_.id, input->password});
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
    examListBloc_->add(ExamExtensionAccessSubmitted{exam.id, exam.classlistId, user_.id, input->password});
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
    request.classTitle = classTitle(enrollment_.classList);
    request.classSubtitle = classSubtitle(enrollment_.classList);
    request.studentName = student().name;
    auto shown = navigator->push(sl.get<ExamSessionPage>()->create(request, navigator));
    co_await std::move(shown);
    if (!self) co_return;
    reloadExamList();
}

// The one-time effects of a state live here and not in render, which also runs on filter changes.
void ExamListScreen::onStateChanged() {
    const ExamListState &state = examListBloc_->state();
    if (const auto *denied = std::get_if<ExamAccessDenied>(&state)) {
        showSnackBar(denied->message, platform::NoticeKind::error);
    } else if (const auto *granted = std::get_if<ExamAccessGranted>(&state)) {
        // Not awaited: a QCoro task runs at once up to its first suspension, so the exam page is
        // pushed before render draws the list page behind it.
        openExamSession(*granted);
    } else if (const auto *loaded = std::get_if<ExamListLoaded>(&state); loaded && loaded->message) {
        showSnackBar(*loaded->message);
    }
    render();
}

void ExamListScreen::render() {
    const ExamListState &state = examListBloc_->state();
    if (const auto *failure = std::get_if<ExamListFailure>(&state)) {
        showFailure(failure->message);
    } else if (const auto *loaded = std::get_if<ExamListLoaded>(&state)) {
        renderLoaded(*loaded);
    } else if (std::holds_alternative<ExamListInitial>(state) || std::holds_alternative<ExamListLoading>(state)) {
        showLoading();
    } else {
        // Access granted or denied: the list follows at once.
        showBlank();
    }
}

namespace {
// What one card shows: a card made for the same is kept across a redraw.
struct ExamCardContent {
    ExamListItemModel exam;
    ExamListAvailability availability;
    ExamResubmission resubmission;
    bool operator==(const ExamCardContent &) const = default;
};
}  // namespace

void ExamListScreen::renderLoaded(const ExamListLoaded &loaded) {
    // One instant for the filter, every card's availability and the actions they start (a card
    // kept from an earlier redraw shows the same availability at this instant).
    const DateTime now = clock_->now();
    renderedAt_ = now;
    const QList<ExamListItemModel> shown =
        exam_list::applyFilters(loaded.exams, filterBar()->searchText(), static_cast<ExamFilter>(filterBar()->choice()),
                                static_cast<ExamSort>(filterBar()->sortKey()), now);
    QList<ExamCardContent> cards;
    cards.reserve(shown.size());
    for (const ExamListItemModel &exam : shown)
        cards.append({exam, exam.availability(now),
                      loaded.retryingExamIds.count(exam.id) > 0 ? ExamResubmission::running : ExamResubmission::idle});
    showLoaded(
        cards, static_cast<qsizetype>(loaded.exams.size()), [](const ExamCardContent &c) { return c.exam.id; },
        [this](const ExamCardContent &c, QWidget *parent) {
            auto *card = new ExamListCard(c.exam, c.availability, c.resubmission, parent);
            connect(card, &ExamListCard::actionRequested, this,
                    [this, exam = c.exam] { handleExamAction(exam, renderedAt_); });
            connect(card, &ExamListCard::extendRequested, this, [this, exam = c.exam] { handleExamExtension(exam); });
            return card;
        });
}

}  // namespace veltra
