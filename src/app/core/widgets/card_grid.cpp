/*
 * Arranges equal cards in rows inside a scroll area and moves the focus between them by key.
 * CardGridOptions turns a width into a column count, CardGridLayout derives cell size, height and
 * positions from it, and CardGrid hosts that layout and filters the cards' key presses. Widths
 * given to columnsFor() are without margins. Hidden cards take no cell and are skipped by the keys
 * too, so an index divided by the column count means the same row in both places.
 */
#include "core/widgets/card_grid.h"

#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace veltra {

// Takes the widest step that fits, whatever the list order. With {1160, 3} and {760, 2}, a width
// of 900 gives 2 columns and 700 gives 1. Of two steps with the same minWidth, the first listed
// wins. The result is at least 1 because callers divide by it.
int CardGridOptions::columnsFor(int width) const {
    int columns = 1;
    int reached = -1;
    for (const Step &step : steps) {
        if (width >= step.minWidth && step.minWidth > reached) {
            reached = step.minWidth;
            columns = step.columns;
        }
    }
    return qMax(1, columns);
}

CardGridLayout::CardGridLayout(CardGridOptions options, QWidget *parent) : QLayout(parent), options_(std::move(options)) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and must delete them itself; the widgets they refer to are not deleted
// with them.
CardGridLayout::~CardGridLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void CardGridLayout::addItem(QLayoutItem *item) { items_.append(item); }

// The caller becomes the owner of the item. Null for an index out of range is what ends the loops
// that empty the layout.
QLayoutItem *CardGridLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int CardGridLayout::visibleCount() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](QLayoutItem *i) { return !i->isEmpty(); }));
}

int CardGridLayout::columnCount() const {
    return options_.columnsFor(contentsRect().width());
}

int CardGridLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int columns = options_.columnsFor(width - m.left() - m.right());
    // Rounds up: 7 cards in 3 columns need (7 + 2) / 3 = 3 rows, which at height 250 and spacing
    // 14 take 3 * 250 + 2 * 14 = 778 plus margins.
    const int rows = (visibleCount() + columns - 1) / columns;
    return m.top() + m.bottom() + (rows > 0 ? rows * options_.cardHeight + (rows - 1) * options_.spacing : 0);
}

QSize CardGridLayout::sizeHint() const {
    // Wide enough for the smallest step with more than one column.
    int width = 0;
    for (const auto &step : options_.steps)
        if (step.columns > 1 && (width == 0 || step.minWidth < width)) width = step.minWidth;
    if (width == 0) width = 400;
    return QSize(width, heightForWidth(width));
}

QSize CardGridLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    // One card's height however many there are; the full height for a given width comes from
    // heightForWidth().
    return QSize(m.left() + m.right() + 120, m.top() + m.bottom() + (visibleCount() ? options_.cardHeight : 0));
}

int CardGridLayout::cellWidth(int areaWidth) const {
    const int columns = options_.columnsFor(areaWidth);
    // An area of 1160 with 3 columns and spacing 14 gives (1160 - 28) / 3 = 377; the remainder
    // stays free at the right.
    const int width = (areaWidth - (columns - 1) * options_.spacing) / columns;
    return options_.maxItemWidth > 0 ? qMin(width, options_.maxItemWidth) : width;
}

QSize CardGridLayout::cellSize() const {
    const int areaWidth = geometry().marginsRemoved(contentsMargins()).width();
    return areaWidth > 0 ? QSize(cellWidth(areaWidth), options_.cardHeight) : QSize();
}

void CardGridLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int columns = options_.columnsFor(area.width());
    const int width = cellWidth(area.width());
    int index = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        const int row = index / columns;
        const int column = index % columns;
        item->setGeometry(QRect(area.x() + column * (width + options_.spacing),
                                area.y() + row * (options_.cardHeight + options_.spacing), width, options_.cardHeight));
        ++index;
    }
}

CardGrid::CardGrid(CardGridOptions options, QWidget *parent) : QScrollArea(parent), content_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The cards take the focus and scroll it into view; the area itself is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    content_->setObjectName(QStringLiteral("cardGridContent"));
    // The layout is installed on content_ before setWidget(), as QScrollArea expects.
    layout_ = new CardGridLayout(std::move(options), content_);
    setWidget(content_);
}

void CardGrid::setCards(const QList<QWidget *> &cards) {
    while (QLayoutItem *item = layout_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Taking the item leaves the card a child of content_, so it is hidden now to vanish
            // before the deferred deletion.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // At the size the layout will give them: a card shown at its default size would lay out and
    // measure its whole content once more for nothing.
    const QSize cell = layout_->cellSize();
    for (QWidget *card : cards) {
        layout_->addWidget(card);
        // The focused card receives the key presses, so the grid sees them through this filter.
        card->installEventFilter(this);
        if (cell.isValid()) card->resize(cell);
        card->show();
    }
    layout_->invalidate();
    content_->updateGeometry();
}

// Runs before the card's own key handling. Returning false passes the key on, so Enter and Space
// still reach the card; returning true uses it up.
bool CardGrid::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return QScrollArea::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    QList<QWidget *> shown;
    for (QWidget *card : cards())
        if (!card->isHidden()) shown << card;
    const int from = static_cast<int>(shown.indexOf(static_cast<QWidget *>(watched)));
    if (from < 0) return false;
    const int columns = columnCount();
    const int last = static_cast<int>(shown.size()) - 1;
    int to = from;
    switch (key->key()) {
    // Left and Right run on across row ends: Left from the first card of a row goes to the last
    // card of the row above.
    case Qt::Key_Left: to = from - 1; break;
    case Qt::Key_Right: to = from + 1; break;
    case Qt::Key_Up: to = from - columns; break;
    // With 5 cards in 3 columns, Down from index 2 aims at 5 and is held to 4. From index 3,
    // already in the last row, the focus stays.
    case Qt::Key_Down:
        // From above a shorter last row, to that row's last card.
        if (from / columns < last / columns) to = qMin(from + columns, last);
        break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = last; break;
    default: return false;
    }
    // At an edge the key is used up, so the focus does not jump out of the grid by an arrow.
    if (to < 0 || to > last || to == from) return true;
    shown[to]->setFocus(Qt::OtherFocusReason);
    // The vertical margin leaves one gap's height visible beyond the focused card.
    ensureWidgetVisible(shown[to], 0, layout_->options().spacing);
    return true;
}

// Includes hidden cards, in the order given to setCards().
QList<QWidget *> CardGrid::cards() const {
    QList<QWidget *> out;
    for (int i = 0; i < layout_->count(); ++i)
        if (QWidget *w = layout_->itemAt(i)->widget()) out << w;
    return out;
}

}  // namespace veltra
