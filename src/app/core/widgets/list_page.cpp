#include "core/widgets/list_page.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/loading_skeleton.h"
#include "core/widgets/message_view.h"
#include "core/widgets/screen_header.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace veltra {

namespace {

// Side margin of the skeleton, the filter bar and the grid alike, so their edges line up when the
// views change.
constexpr int kPageMargin = 24;
constexpr int kPlaceholderCards = 6;
constexpr int kPlaceholderMaxWidth = 420;

// Which item's card, and which named control in it (empty: the card), has the keyboard focus.
struct CardFocus {
    qint64 id = 0;
    QString control;
};

std::optional<CardFocus> cardFocusIn(const CardGrid *grid) {
    // The window's own focus widget: also the one it gets back when a dialog over it closes.
    QWidget *focused = grid->window()->focusWidget();
    if (!focused || !grid->content()->isAncestorOf(focused)) return std::nullopt;
    QWidget *card = focused;
    while (card->parentWidget() != grid->content()) card = card->parentWidget();
    const int index = grid->indexOf(card);
    if (index < 0) return std::nullopt;
    return CardFocus{grid->idAt(index), focused == card ? QString() : focused->objectName()};
}

void restoreCardFocus(CardGrid *grid, const CardFocus &focus) {
    for (int i = 0; i < grid->count(); ++i) {
        if (grid->idAt(i) != focus.id) continue;
        QWidget *card = grid->cardAt(i);
        QWidget *target = card;
        if (!focus.control.isEmpty())
            if (auto *control = card->findChild<QWidget *>(focus.control)) target = control;
        if (!target->isEnabled()) target = card;
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
}

}  // namespace

ListPage::ListPage(Options options, QWidget *parent) : QWidget(parent), options_(std::move(options)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::light().colors().surface);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new ScreenHeader(options_.title, this);
    if (!options_.backLabel.isEmpty()) {
        auto *back = new IconButton(QStringLiteral("arrow_back"), options_.backLabel, header);
        connect(back, &QToolButton::clicked, this, &ListPage::backRequested);
        header->setLeading(back);
    }
    QString subtitle = (QStringList(options_.context) << options_.student.name).join(QStringLiteral(" | "));
    if (options_.student.code && !options_.student.code->isEmpty())
        subtitle += QStringLiteral("  |  ") + *options_.student.code;
    header->setSubtitle(subtitle);
    syncButton_ = new IconButton(QStringLiteral("refresh"), options_.syncLabel, header);
    connect(syncButton_, &QToolButton::clicked, this, &ListPage::requestSync);
    header->addAction(syncButton_);
    header->addAction(new AppExitButton(header));
    layout->addWidget(header);

    // Every view is made inside the body: moved into it afterwards, each widget would be styled a
    // second time. The message views are made when first shown: a hidden page of a stack is
    // still measured whenever the stack is laid out.
    body_ = new QStackedWidget(this);
    layout->addWidget(body_, 1);

    CardGridOptions placeholders = options_.grid;
    placeholders.maxItemWidth = kPlaceholderMaxWidth;
    loadingView_ = new LoadingSkeleton(kPlaceholderCards, placeholders, body_);
    loadingView_->setContentsMargins(kPageMargin, 16, kPageMargin, kPageMargin);
    body_->addWidget(loadingView_);

    loadedView_ = new QWidget(body_);
    auto *loaded = new QVBoxLayout(loadedView_);
    loaded->setContentsMargins(0, 0, 0, 0);
    loaded->setSpacing(0);
    filterBar_ = new FilterBar(options_.filters, loadedView_);
    filterBar_->setContentsMargins(kPageMargin, 16, kPageMargin, 14);
    connect(filterBar_, &FilterBar::changed, this, &ListPage::filtersChanged);
    loaded->addWidget(filterBar_);
    results_ = new QStackedWidget(loadedView_);
    grid_ = new CardGrid(options_.grid, results_);
    grid_->setGridMargins(QMargins(kPageMargin, 2, kPageMargin, kPageMargin));
    results_->addWidget(grid_);
    loaded->addWidget(results_, 1);
    body_->addWidget(loadedView_);

    blankView_ = new QWidget(body_);
    body_->addWidget(blankView_);
}

QString ListPage::studentName(const QString &displayName, const std::optional<QString> &username) {
    if (!displayName.isEmpty()) return displayName;
    if (username) return *username;
    return QStringLiteral("Student");
}

QString ListPage::syncedText(qint64 rowsUpdated) {
    return QStringLiteral("Database synced. ") + QString::number(rowsUpdated) + QStringLiteral(" records updated.");
}

// The page does not set the flag itself: until the receiver of the signal calls setSyncing(true),
// another click emits again.
void ListPage::requestSync() {
    if (!syncing_) emit syncRequested();
}

void ListPage::setSyncing(bool syncing) {
    syncing_ = syncing;
    syncButton_->setEnabled(!syncing);
    syncButton_->setToolTip(syncing ? options_.syncingLabel : options_.syncLabel);
    syncButton_->setBusy(syncing);
    if (retryButton_) showSyncingOnRetry();
}

void ListPage::showSyncingOnRetry() {
    retryButton_->setEnabled(!syncing_);
    retryButton_->setText(syncing_ ? QStringLiteral("Syncing...") : QStringLiteral("Retry"));
    retryButton_->setBusy(syncing_);
}

MessageView *ListPage::failureView() {
    if (failureView_) return failureView_;
    const Message &m = options_.failure;
    failureView_ = new MessageView(m.iconName, AppTheme::light().colors().error, m.title, m.text, body_);
    retryButton_ = new AppButton(ButtonKind::filled, QStringLiteral("refresh"), QStringLiteral("Retry"), failureView_);
    connect(retryButton_, &QPushButton::clicked, this, &ListPage::requestSync);
    failureView_->setButton(retryButton_);
    showSyncingOnRetry();
    body_->addWidget(failureView_);
    return failureView_;
}

MessageView *ListPage::emptyView() {
    if (emptyView_) return emptyView_;
    const Message &m = options_.empty;
    emptyView_ = new MessageView(m.iconName, AppTheme::light().colors().primary, m.title, m.text, body_);
    body_->addWidget(emptyView_);
    return emptyView_;
}

MessageView *ListPage::noMatchView() {
    if (noMatchView_) return noMatchView_;
    const Message &m = options_.noMatch;
    noMatchView_ = new MessageView(m.iconName, AppTheme::light().mutedOnSurface(), m.title, m.text, results_);
    auto *clear = new AppButton(ButtonKind::outlined, QStringLiteral("close"), QStringLiteral("Clear"), noMatchView_);
    connect(clear, &QPushButton::clicked, filterBar_, &FilterBar::clearFilters);
    noMatchView_->setButton(clear);
    results_->addWidget(noMatchView_);
    return noMatchView_;
}

void ListPage::showLoading() { body_->setCurrentWidget(loadingView_); }

void ListPage::showFailure(const QString &message) {
    MessageView *view = failureView();
    view->setText(message);
    body_->setCurrentWidget(view);
}

void ListPage::showBlank() {
    if (body_->currentWidget() != loadedView_) body_->setCurrentWidget(blankView_);
}

void ListPage::setLoaded(std::vector<CardGrid::Item> items, qsizetype total) {
    if (total == 0) {
        body_->setCurrentWidget(emptyView());
        return;
    }
    filterBar_->setCount(static_cast<qsizetype>(items.size()), total);
    const std::optional<CardFocus> focus = cardFocusIn(grid_);
    // Parked on the grid while its cards are replaced: a hidden focus widget would pass the focus
    // on with Tab semantics, which scrolls the grid.
    if (focus) grid_->setFocus(Qt::OtherFocusReason);
    const bool empty = items.empty();
    results_->setCurrentWidget(empty ? static_cast<QWidget *>(noMatchView()) : grid_);
    // Shown once filled: the card under a resting pointer then gets its hover tint.
    body_->setCurrentWidget(loadedView_);
    // Laid out now, so that the grid builds the cards in view at the size they keep.
    loadedView_->setGeometry(body_->contentsRect());
    loadedView_->layout()->activate();
    grid_->setItems(std::move(items));
    if (focus) restoreCardFocus(grid_, *focus);
}

}  // namespace veltra
