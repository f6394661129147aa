/*
 * Builds each view of a list screen once and afterwards only switches between them. Two stacks are
 * nested: the outer one holds the loading, failure, empty, loaded and blank views, and the loaded
 * view has an inner one with the card grid and the no-match message. A redraw goes through
 * setLoaded(), which notes the focused item by id, replaces the cards and hands the focus to that
 * item's new card. The sync button and "Retry" both end in requestSync(), which the flag set by
 * setSyncing() holds back.
 */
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

// Needs the cards that are in the grid now, so it runs before they are replaced. With the focus on
// a button named "open" in the card of item 7 it returns {7, "open"}; a button without an object
// name gives {7, ""}, which later means the card itself. Focus outside the grid, or in it but in
// no card, gives nullopt.
std::optional<CardFocus> cardFocusIn(const QWidget *grid, const QList<ListPageCard> &cards) {
    // The window's own focus widget: also the one it gets back when a dialog over it closes.
    QWidget *focused = grid->window()->focusWidget();
    if (!focused || !grid->isAncestorOf(focused)) return std::nullopt;
    for (const ListPageCard &card : cards) {
        if (focused == card.widget) return CardFocus{card.id, QString()};
        if (card.widget->isAncestorOf(focused)) return CardFocus{card.id, focused->objectName()};
    }
    return std::nullopt;
}

// Matches by id, because the widgets are new after a redraw. If the item is gone, say filtered
// out, nothing is done here.
void restoreCardFocus(const QList<ListPageCard> &cards, const CardFocus &focus) {
    for (const ListPageCard &card : cards) {
        if (card.id != focus.id) continue;
        QWidget *target = card.widget;
        if (!focus.control.isEmpty())
            if (auto *control = card.widget->findChild<QWidget *>(focus.control)) target = control;
        // A disabled widget ignores setFocus(), so the card takes the focus in its place.
        if (!target->isEnabled()) target = card.widget;
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
}

}  // namespace

ListPage::ListPage(Options options, QWidget *parent) : QWidget(parent), options_(std::move(options)) {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, c.surface);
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
    // Context {"Maths"}, name "Ada" and code "STU-7" give "Maths | Ada  |  STU-7"; with no context
    // the name stands first, without a separator.
    QString subtitle = (QStringList(options_.context) << options_.student.name).join(QStringLiteral(" | "));
    if (options_.student.code && !options_.student.code->isEmpty())
        subtitle += QStringLiteral("  |  ") + *options_.student.code;
    header->setSubtitle(subtitle);
    syncButton_ = new IconButton(QStringLiteral("refresh"), options_.syncLabel, header);
    connect(syncButton_, &QToolButton::clicked, this, &ListPage::requestSync);
    header->addAction(syncButton_);
    header->addAction(new AppExitButton(header));
    layout->addWidget(header);

    body_ = new QStackedWidget(this);
    layout->addWidget(body_, 1);

    // A copy, so the placeholders' width limit does not reach the real grid, which is built from
    // options_.grid below.
    CardGridOptions placeholders = options_.grid;
    placeholders.maxItemWidth = kPlaceholderMaxWidth;
    loadingView_ = new LoadingSkeleton(kPlaceholderCards, placeholders);
    loadingView_->setContentsMargins(kPageMargin, 16, kPageMargin, kPageMargin);
    // The first widget added to a stack becomes its current one, so a new page starts on the
    // loading view.
    body_->addWidget(loadingView_);

    retryButton_ = new AppButton(ButtonKind::filled, QStringLiteral("refresh"), QStringLiteral("Retry"));
    connect(retryButton_, &QPushButton::clicked, this, &ListPage::requestSync);
    failureView_ = new MessageView(options_.failure.iconName, c.error, options_.failure.title, options_.failure.text);
    failureView_->setButton(retryButton_);
    body_->addWidget(failureView_);

    emptyView_ = new MessageView(options_.empty.iconName, c.primary, options_.empty.title, options_.empty.text);
    body_->addWidget(emptyView_);

    loadedView_ = new QWidget;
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
    auto *clear = new AppButton(ButtonKind::outlined, QStringLiteral("close"), QStringLiteral("Clear"));
    connect(clear, &QPushButton::clicked, filterBar_, &FilterBar::clearFilters);
    noMatchView_ = new MessageView(options_.noMatch.iconName, theme.mutedOnSurface(), options_.noMatch.title,
                                   options_.noMatch.text);
    noMatchView_->setButton(clear);
    results_->addWidget(noMatchView_);
    loaded->addWidget(results_, 1);
    body_->addWidget(loadedView_);

    blankView_ = new QWidget;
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

// Updates "Retry" even while another view is shown, so the failure view appears with its button in
// the right state.
void ListPage::setSyncing(bool syncing) {
    syncing_ = syncing;
    syncButton_->setEnabled(!syncing);
    syncButton_->setToolTip(syncing ? options_.syncingLabel : options_.syncLabel);
    syncButton_->setBusy(syncing);
    retryButton_->setEnabled(!syncing);
    retryButton_->setText(syncing ? QStringLiteral("Syncing...") : QStringLiteral("Retry"));
    retryButton_->setBusy(syncing);
}

void ListPage::showLoading() { body_->setCurrentWidget(loadingView_); }

void ListPage::showFailure(const QString &message) {
    // Set before the switch, since the message view announces its text when it is shown.
    failureView_->setText(message);
    body_->setCurrentWidget(failureView_);
}

void ListPage::showBlank() {
    if (body_->currentWidget() != loadedView_) body_->setCurrentWidget(blankView_);
}

QWidget *ListPage::cardParent() const { return grid_->content(); }

// With 2 cards of 9 the grid is shown, with 0 of 9 the no-match message, and with a total of 0 the
// empty view. That last case returns before touching the grid, so cards_ still matches what the
// grid holds.
void ListPage::setLoaded(const QList<ListPageCard> &cards, qsizetype total) {
    if (total == 0) {
        body_->setCurrentWidget(emptyView_);
        return;
    }
    filterBar_->setCount(cards.size(), total);
    const std::optional<CardFocus> focus = cardFocusIn(grid_, cards_);
    // Parked on the grid while its cards are replaced: a hidden focus widget would pass the focus
    // on with Tab semantics, which scrolls the grid.
    if (focus) grid_->setFocus(Qt::OtherFocusReason);
    QList<QWidget *> widgets;
    widgets.reserve(cards.size());
    for (const ListPageCard &card : cards) widgets << card.widget;
    grid_->setCards(widgets);
    cards_ = cards;
    // The cast gives both branches one type, as neither view class converts to the other.
    results_->setCurrentWidget(cards.isEmpty() ? static_cast<QWidget *>(noMatchView_) : grid_);
    // Shown once filled: the card under a resting pointer then gets its hover tint.
    body_->setCurrentWidget(loadedView_);
    // Comes last because a widget on a hidden page cannot take the focus yet.
    if (focus) restoreCardFocus(cards_, *focus);
}

}  // namespace veltra
