/*
 * Places items from left to right and starts a new row when the next one would pass the right
 * edge. arrange does all the work: heightForWidth runs it as a dry run, and setGeometry runs it
 * again to move the items.
 */
#include "core/widgets/flow_layout.h"

#include <QWidget>

namespace veltra {

FlowLayout::FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), hSpacing_(horizontalSpacing), vSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the items it owns, not the widgets they hold.
FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void FlowLayout::setRowAlignment(Qt::Alignment alignment) {
    rowAlignment_ = alignment;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item) { items_.append(item); }

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

// Wide enough for the widest item and tall enough for the tallest, as if each had a row to itself;
// the height of several rows comes from heightForWidth.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // The row being filled; placed once it is complete, so it can be moved to the right edge.
    QList<std::pair<QLayoutItem *, QRect>> row;
    const auto placeRow = [&] {
        // Right aligned rows move by the space left over: in an area 300 wide from 0, a last item
        // ending at pixel 249 gives 299 + 1 - 249 - 1 = 50.
        const int shift = rowAlignment_ & Qt::AlignRight && !row.isEmpty()
                              ? qMax(0, area.right() + 1 - row.last().second.right() - 1)
                              : 0;
        if (apply)
            for (const auto &[item, r] : row) item->setGeometry(r.translated(shift, 0));
        row.clear();
    };
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        QSize hint = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
        // An item wider than the area is narrowed to it, but never below one pixel.
        hint.setWidth(qMin(hint.width(), qMax(area.width(), 1)));
        // The first item of a row never wraps. With width 300, spacing 8 and items of 140, the
        // second ends at 288 and fits; the third would end at 436 and starts a new row.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            placeRow();
            x = area.x();
            y += rowHeight + vSpacing_;
            rowHeight = 0;
        }
        row.append({item, QRect(QPoint(x, y), hint)});
        x += hint.width() + hSpacing_;
        rowHeight = qMax(rowHeight, hint.height());
    }
    // The last row has no following item to trigger its placement.
    placeRow();
    return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace veltra
