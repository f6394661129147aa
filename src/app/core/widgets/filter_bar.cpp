/*
 * Builds the search, choice, sort, clear and count controls of a list screen and arranges them in
 * one row or stacked, depending on the width. User input reaches the handlers connected in the
 * constructor, which refresh the two clear buttons where needed and emit changed(); the owner then
 * reads the values back through the getters. Values are not stored twice: the getters ask the
 * controls themselves. The private layout finds each control by its position, so the order in
 * which they are added matters.
 */
#include "core/widgets/filter_bar.h"

#include "core/theme/app_theme.h"
#include "core/widgets/icon_button.h"
#include "platform/icons.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace veltra {

namespace {

// Search, selector, sort, clear and count: one row from oneRowMinWidth on, otherwise the search
// field alone on top, the controls wrapping below it and the count underneath.
class FilterBarLayout : public QLayout {
public:
    // Indexes into items_, so the FilterBar constructor must add its widgets in exactly this
    // order. SlotCount is the number of items arrange waits for before it places anything.
    enum Slot { Search, Selector, Sort, Clear, Count, SlotCount };
    static constexpr int kGap = 12;
    static constexpr int kRowGap = 8;

    FilterBarLayout(int oneRowMinWidth, int searchWidth, QWidget *parent)
        : QLayout(parent), oneRowMinWidth_(oneRowMinWidth), searchWidth_(searchWidth) {
        // arrange uses the bare rectangle and does not take margins into account, so they have to
        // be zero.
        setContentsMargins(0, 0, 0, 0);
    }
    // The layout owns its items. takeAt returns null once the list is empty, which ends the loop;
    // the widgets belong to their parent and are not deleted with the items.
    ~FilterBarLayout() override {
        while (QLayoutItem *item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return QSize(oneRowMinWidth_, heightForWidth(oneRowMinWidth_)); }
    // The height is the stacked one for a width of 200, provided oneRowMinWidth_ is larger. A
    // small minimum lets the window shrink below the one-row width at all.
    QSize minimumSize() const override { return QSize(200, heightForWidth(200)); }
    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Gives an empty size for a missing or hidden control, which arrange takes as a sign to leave
    // out both the control and its gap.
    QSize hint(int slot) const {
        QLayoutItem *item = items_.value(slot);
        if (!item || item->isEmpty()) return {};
        return item->sizeHint().expandedTo(item->minimumSize());
    }
    void place(int slot, const QRect &r, bool apply) const {
        if (apply && items_.value(slot) && !items_[slot]->isEmpty()) items_[slot]->setGeometry(r);
    }

    // Computes the positions for both measuring and placing, and returns the height used. With
    // apply false nothing moves, so heightForWidth and setGeometry cannot disagree about where a
    // row breaks.
    int arrange(const QRect &rect, bool apply) const {
        if (items_.size() < SlotCount) return 0;
        const int width = rect.width();
        if (width >= oneRowMinWidth_) {
            int height = 0;
            for (int s = 0; s < SlotCount; ++s) height = qMax(height, hint(s).height());
            auto centred = [&](int x, QSize size) {
                return QRect(x, rect.y() + (height - size.height()) / 2, size.width(), size.height());
            };
            int x = rect.x();
            // The search field takes searchWidth_ instead of its hint. With a width of 330 it ends
            // at 330 and the selector starts at 342; a selector 300 wide puts the sort button at
            // 654.
            place(Search, centred(x, QSize(searchWidth_, hint(Search).height())), apply);
            x += searchWidth_ + kGap;
            for (int s : {Selector, Sort, Clear}) {
                const QSize size = hint(s);
                if (size.isEmpty()) continue;
                place(s, centred(x, size), apply);
                x += size.width() + kGap;
            }
            const QSize count = hint(Count);
            // Placed from the right edge, independent of x: in a bar 1000 wide a count of 60
            // starts at 940.
            place(Count, centred(rect.x() + width - count.width(), count), apply);
            return height;
        }
        int y = rect.y();
        const QSize search = hint(Search);
        place(Search, QRect(rect.x(), y, width, search.height()), apply);
        y += search.height() + kGap;
        int x = rect.x();
        int rowHeight = 0;
        for (int s : {Selector, Sort, Clear}) {
            const QSize size = hint(s);
            if (size.isEmpty()) continue;
            // Wraps only when something already stands in the row, so a control wider than the bar
            // does not leave an empty row above it. At width 400, a selector of 300 moves x to
            // 312; a sort button of 120 would end at 432 and goes to the next row.
            if (x > rect.x() && x + size.width() > rect.x() + width) {
                x = rect.x();
                y += rowHeight + kRowGap;
                rowHeight = 0;
            }
            // A control wider than the whole bar is narrowed to fit.
            place(s, QRect(x, y, qMin(size.width(), width), size.height()), apply);
            x += size.width() + kGap;
            rowHeight = qMax(rowHeight, size.height());
        }
        y += rowHeight + kRowGap;
        const QSize count = hint(Count);
        place(Count, QRect(rect.x() + width - count.width(), y, count.width(), count.height()), apply);
        y += count.height();
        // Relative to the top of the rectangle, so the result is the same height wherever the bar
        // stands.
        return y - rect.y();
    }

    int oneRowMinWidth_;
    int searchWidth_;
    QList<QLayoutItem *> items_;
};

}  // namespace

FilterBar::FilterBar(Options options, QWidget *parent) : QWidget(parent), options_(std::move(options)) {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    auto *layout = new FilterBarLayout(options_.oneRowMinWidth, options_.searchWidth, this);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("filterSearchField"));
    search_->setPlaceholderText(options_.searchHint);
    search_->setAccessibleName(options_.searchHint);
    search_->setFixedHeight(searchHeight);
    search_->addAction(platform::Icons::icon(QStringLiteral("search"), c.onSurfaceVariant), QLineEdit::LeadingPosition);
    clearSearch_ = search_->addAction(platform::Icons::icon(QStringLiteral("close"), c.onSurfaceVariant),
                                      QLineEdit::TrailingPosition);
    // The text names the button for screen readers; the tooltip shows it.
    clearSearch_->setText(QStringLiteral("Clear search"));
    clearSearch_->setToolTip(QStringLiteral("Clear search"));
    clearSearch_->setVisible(false);
    // Clearing the field fires textChanged, and that handler hides the action and emits changed(),
    // so neither is done here. The focus goes back to the field for further typing.
    connect(clearSearch_, &QAction::triggered, this, [this] {
        search_->clear();
        search_->setFocus();
    });
    // This handler reaches selector_ and clearFilters_ through updateControls, so the search text
    // must not change before the constructor has created them.
    connect(search_, &QLineEdit::textChanged, this, [this] {
        updateControls();
        emit changed();
    });
    layout->addWidget(search_);

    selector_ = new SegmentedSelector(options_.choices, options_.checkMarkOnSelected, this);
    connect(selector_, &SegmentedSelector::selected, this, [this] {
        updateControls();
        emit changed();
    });
    layout->addWidget(selector_);

    sort_ = new SortMenuButton(options_.sortChoices, options_.sortToolTip, this);
    // No updateControls here: the sort key is not a filter and does not affect the clear buttons.
    connect(sort_, &SortMenuButton::selected, this, [this] { emit changed(); });
    layout->addWidget(sort_);

    clearFilters_ = new IconButton(QStringLiteral("filter_alt_off"), QStringLiteral("Clear filters"), this,
                                   IconButton::Kind::outlined, c.primary, 20);
    connect(clearFilters_, &QToolButton::clicked, this, &FilterBar::clearFilters);
    layout->addWidget(clearFilters_);

    count_ = new QLabel(this);
    AppTheme::setTextStyle(count_, TextRole::label, theme.mutedOnSurface());
    layout->addWidget(count_);

    // Needs all controls in place; with no text and the first choice selected it hides the clear
    // button from the start.
    updateControls();
}

QString FilterBar::searchText() const { return search_->text(); }
int FilterBar::choice() const { return selector_->current(); }
int FilterBar::sortKey() const { return sort_->current(); }
bool FilterBar::hasActiveFilters() const { return !searchText().isEmpty() || choice() != 0; }

void FilterBar::setSearchText(const QString &text) {
    if (text == search_->text()) return;
    {
        // Blocks textChanged so that a change from code emits no changed(). The handler's other
        // task, updateControls, is therefore called by hand below.
        const QSignalBlocker block(search_);
        search_->setText(text);
    }
    updateControls();
}

void FilterBar::setChoice(int index) {
    selector_->setCurrent(index);
    // Called directly, so the clear button follows the choice whether or not setCurrent reports
    // it.
    updateControls();
}

void FilterBar::setSortKey(int index) { sort_->setCurrent(index); }

void FilterBar::clearFilters() {
    // Must be read before the resets: they hide the button through updateControls, and a hidden
    // widget loses the focus.
    const bool focusWasOnClear = clearFilters_->hasFocus();
    setSearchText(QString());
    setChoice(0);
    setSortKey(0);
    // The button disappears; keep the keyboard in the bar.
    if (focusWasOnClear) search_->setFocus();
    // Comes once, after all three resets, so a listener that reads the bar back finds the fully
    // cleared state. It is emitted even if nothing was active.
    emit changed();
}

void FilterBar::setCount(qsizetype shown, qsizetype total) {
    count_->setText(QString::number(shown) + QStringLiteral(" of ") + QString::number(total));
    // The count is placed by its own width, so going from "9 of 120" to "10 of 120" moves its left
    // edge.
    if (QLayout *l = layout()) l->invalidate();
}

void FilterBar::updateControls() {
    clearSearch_->setVisible(!searchText().isEmpty());
    clearFilters_->setVisible(hasActiveFilters());
}

}  // namespace veltra
