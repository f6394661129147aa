#include "core/widgets/card_grid.h"

#include <QWidget>

#include <algorithm>

namespace veltra {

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

CardGridLayout::~CardGridLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void CardGridLayout::addItem(QLayoutItem *item) { items_.append(item); }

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
    return QSize(m.left() + m.right() + 120, m.top() + m.bottom() + (visibleCount() ? options_.cardHeight : 0));
}

void CardGridLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int columns = options_.columnsFor(area.width());
    int width = (area.width() - (columns - 1) * options_.spacing) / columns;
    if (options_.maxItemWidth > 0) width = qMin(width, options_.maxItemWidth);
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
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    content_->setObjectName(QStringLiteral("cardGridContent"));
    layout_ = new CardGridLayout(std::move(options), content_);
    setWidget(content_);
}

void CardGrid::setCards(const QList<QWidget *> &cards) {
    while (QLayoutItem *item = layout_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (QWidget *card : cards) {
        layout_->addWidget(card);
        card->show();
    }
    layout_->invalidate();
    content_->updateGeometry();
}

QList<QWidget *> CardGrid::cards() const {
    QList<QWidget *> out;
    for (int i = 0; i < layout_->count(); ++i)
        if (QWidget *w = layout_->itemAt(i)->widget()) out << w;
    return out;
}

}  // namespace veltra
