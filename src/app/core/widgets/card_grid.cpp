#include "core/widgets/card_grid.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <unordered_map>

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

void CardGridLayout::addItem(QLayoutItem *item) {
    items_.append(item);
    places_.append(-1);
}

QLayoutItem *CardGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    places_.removeAt(index);
    return items_.takeAt(index);
}

void CardGridLayout::setPlaceCount(int count) {
    placeCount_ = count;
    invalidate();
}

void CardGridLayout::placeWidget(QWidget *widget, int place) {
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i]->widget() == widget) {
            places_[i] = place;
            invalidate();
            return;
        }
    }
    addWidget(widget);
    places_.last() = place;
}

int CardGridLayout::placeCount() const {
    if (placeCount_ >= 0) return placeCount_;
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](QLayoutItem *i) { return !i->isEmpty(); }));
}

int CardGridLayout::columnCount() const {
    return options_.columnsFor(contentsRect().width());
}

int CardGridLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int columns = options_.columnsFor(width - m.left() - m.right());
    const int rows = (placeCount() + columns - 1) / columns;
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
    return QSize(m.left() + m.right() + 120, m.top() + m.bottom() + (placeCount() ? options_.cardHeight : 0));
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

QRect CardGridLayout::placeRect(int place, const QRect &area) const {
    const int columns = options_.columnsFor(area.width());
    const int width = cellWidth(area.width());
    return QRect(area.x() + (place % columns) * (width + options_.spacing),
                 area.y() + (place / columns) * (options_.cardHeight + options_.spacing), width, options_.cardHeight);
}

QRect CardGridLayout::placeRect(int place) const {
    // The parent's own rectangle, which is current even before the layout has caught up with it.
    const QRect area = parentWidget() ? parentWidget()->rect().marginsRemoved(contentsMargins()) : QRect();
    return placeRect(place, area);
}

std::pair<int, int> CardGridLayout::placesIn(const QRect &rect) const {
    const QRect area = parentWidget() ? parentWidget()->rect().marginsRemoved(contentsMargins()) : QRect();
    const int count = placeCount();
    if (area.width() <= 0 || rect.isEmpty() || count == 0) return {0, -1};
    const int columns = options_.columnsFor(area.width());
    const int step = options_.cardHeight + options_.spacing;
    const int firstRow = qMax(0, (rect.top() - area.top()) / step);
    const int lastRow = (rect.bottom() - area.top()) / step;
    if (rect.bottom() < area.top() || lastRow < firstRow) return {0, -1};
    return {firstRow * columns, qMin(count - 1, lastRow * columns + columns - 1)};
}

void CardGridLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    int next = 0;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        QLayoutItem *item = items_[i];
        if (item->isEmpty()) continue;
        const int place = places_[i] >= 0 ? places_[i] : next++;
        item->setGeometry(placeRect(place, area));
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
    layout_ = new CardGridLayout(std::move(options), content_);
    setWidget(content_);
    content_->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CardGrid::updateBuilt);
}

namespace {
const QEvent::Type kBuildAnchors = static_cast<QEvent::Type>(QEvent::registerEventType());

void discard(QWidget *card) {
    card->hide();
    card->deleteLater();
}
}  // namespace

void CardGrid::clear() {
    for (QPointer<QWidget> &card : built_)
        if (card) discard(card);
    built_.clear();
    items_.clear();
    for (QWidget *card : std::as_const(eager_)) discard(card);
    eager_.clear();
    while (QLayoutItem *item = layout_->takeAt(0)) delete item;
}

void CardGrid::setCards(const QList<QWidget *> &cards) {
    clear();
    lazy_ = false;
    layout_->setPlaceCount(-1);
    // At the size the layout will give them: a card shown at its default size would lay out and
    // measure its whole content once more for nothing.
    const QSize cell = layout_->cellSize();
    for (QWidget *card : cards) {
        layout_->addWidget(card);
        card->installEventFilter(this);
        if (cell.isValid()) card->resize(cell);
        card->show();
    }
    eager_ = cards;
    layout_->invalidate();
    content_->updateGeometry();
}

void CardGrid::setItems(std::vector<Item> items) {
    if (!lazy_) clear();
    lazy_ = true;
    anchorsDue_ = false;
    // A card whose item is still there and shows the same is kept, at its new place.
    std::unordered_map<qint64, size_t> placeOfId;
    placeOfId.reserve(items.size());
    for (size_t i = items.size(); i-- > 0;) placeOfId[items[i].id] = i;
    std::vector<QPointer<QWidget>> built(items.size());
    for (size_t old = 0; old < built_.size(); ++old) {
        QWidget *card = built_[old];
        if (!card) continue;
        const Item &was = items_[old];
        const auto found = placeOfId.find(was.id);
        const bool keep = found != placeOfId.end() && !built[found->second] && was.same &&
                          items[found->second].same == was.same &&
                          was.same(was.content.get(), items[found->second].content.get());
        if (keep) {
            built[found->second] = card;
            layout_->placeWidget(card, static_cast<int>(found->second));
            // Hidden while it moves: shown again, it gets (or loses) the hover tint of the pointer
            // resting where it now is.
            if (found->second != old) card->hide();
        } else {
            layout_->removeWidget(card);
            discard(card);
        }
    }
    items_ = std::move(items);
    built_ = std::move(built);
    layout_->setPlaceCount(static_cast<int>(items_.size()));
    // The scroll bar comes or goes now, before cards are built for a width it would change.
    QEvent request(QEvent::LayoutRequest);
    QScrollArea::event(&request);
    for (size_t i = 0; i < built_.size(); ++i) {
        if (!built_[i]) continue;
        built_[i]->setGeometry(layout_->placeRect(static_cast<int>(i)));
        built_[i]->show();
    }
    updateBuilt();
    orderFocusChain();
}

int CardGrid::count() const { return lazy_ ? static_cast<int>(items_.size()) : static_cast<int>(eager_.size()); }

QList<QWidget *> CardGrid::cards() const {
    QList<QWidget *> out;
    if (!lazy_) {
        for (int i = 0; i < layout_->count(); ++i)
            if (QWidget *w = layout_->itemAt(i)->widget()) out << w;
        return out;
    }
    for (const QPointer<QWidget> &card : built_)
        if (card) out << card;
    return out;
}

int CardGrid::indexOf(const QWidget *card) const {
    if (!card) return -1;
    if (!lazy_) return static_cast<int>(eager_.indexOf(const_cast<QWidget *>(card)));
    for (size_t i = 0; i < built_.size(); ++i)
        if (built_[i] == card) return static_cast<int>(i);
    return -1;
}

qint64 CardGrid::idAt(int index) const {
    return lazy_ && index >= 0 && index < count() ? items_[static_cast<size_t>(index)].id : -1;
}

QWidget *CardGrid::build(int index) {
    QWidget *card = items_[static_cast<size_t>(index)].make(content_);
    if (card->parentWidget() != content_) card->setParent(content_);
    // At its place before it is shown: shown at its default size, it would lay out and measure
    // its whole content once more for nothing.
    card->setGeometry(layout_->placeRect(index));
    layout_->placeWidget(card, index);
    card->installEventFilter(this);
    for (QWidget *inner : card->findChildren<QWidget *>())
        if (inner->focusPolicy() & Qt::TabFocus) inner->installEventFilter(this);
    card->show();
    built_[static_cast<size_t>(index)] = card;
    return card;
}

QWidget *CardGrid::cardAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    if (!lazy_) return eager_[index];
    QWidget *card = built_[static_cast<size_t>(index)];
    if (!card) {
        card = build(index);
        orderFocusChain();
    }
    ensureWidgetVisible(card, 0, layout_->options().spacing);
    return card;
}

void CardGrid::updateBuilt() {
    if (!lazy_ || updating_ || !isVisible()) return;
    const QRect view(QPoint(0, -content_->y()), viewport()->size());
    if (view.isEmpty() || content_->width() <= 0) return;
    updating_ = true;
    const int total = count();
    bool builtAny = false;
    const auto ensure = [&](int i) {
        if (i >= 0 && i < total && !built_[static_cast<size_t>(i)]) {
            build(i);
            builtAny = true;
        }
    };
    const auto [first, last] = layout_->placesIn(view);
    for (int i = first; i <= last; ++i) ensure(i);
    // The first and the last card are where Tab and Shift+Tab enter the grid. Once the frame
    // in view is drawn: the update request that draws it is posted at low priority too, before.
    if (anchorsDue_) {
        ensure(0);
        ensure(total - 1);
    } else if (!anchorsPosted_) {
        anchorsPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kBuildAnchors), Qt::LowEventPriority);
    }
    // Far out of view: more than a view's height above or below it.
    const auto [keepFirst, keepLast] = layout_->placesIn(view.adjusted(0, -view.height(), 0, view.height()));
    const QWidget *focus = window()->focusWidget();
    for (int i = 1; i < total - 1; ++i) {
        QWidget *card = built_[static_cast<size_t>(i)];
        if (!card || (i >= keepFirst && i <= keepLast)) continue;
        if (focus && (card == focus || card->isAncestorOf(focus))) continue;
        layout_->removeWidget(card);
        discard(card);
        built_[static_cast<size_t>(i)] = nullptr;
    }
    updating_ = false;
    if (builtAny) orderFocusChain();
}

QList<QWidget *> CardGrid::stopsOf(QWidget *card) const {
    QList<QWidget *> stops;
    const auto isStop = [card](QWidget *w) {
        return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && (w == card || w->isVisibleTo(card));
    };
    if (isStop(card)) stops << card;
    for (QWidget *inner : card->findChildren<QWidget *>())
        if (isStop(inner)) stops << inner;
    return stops;
}

void CardGrid::orderFocusChain() {
    if (!lazy_) return;
    QWidget *previous = nullptr;
    for (const QPointer<QWidget> &card : built_) {
        if (!card) continue;
        for (QWidget *stop : stopsOf(card)) {
            if (previous) QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

bool CardGrid::moveFocus(QWidget *from, bool forward) {
    QWidget *card = from;
    while (card && card->parentWidget() != content_) card = card->parentWidget();
    const int index = indexOf(card);
    if (index < 0) return false;
    const QList<QWidget *> own = stopsOf(card);
    const qsizetype at = own.indexOf(from);
    if (forward && at >= 0 && at + 1 < own.size()) {
        own[at + 1]->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (!forward && at > 0) {
        own[at - 1]->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    // On to the next card with a stop, built as it is reached; past the last (or the first) the
    // focus leaves the grid as usual.
    for (int i = forward ? index + 1 : index - 1; i >= 0 && i < count(); i += forward ? 1 : -1) {
        const QList<QWidget *> stops = stopsOf(cardAt(i));
        if (stops.isEmpty()) continue;
        (forward ? stops.first() : stops.last())->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void CardGrid::focusCard(int index) {
    QWidget *card = cardAt(index);
    card->setFocus(Qt::OtherFocusReason);
    ensureWidgetVisible(card, 0, layout_->options().spacing);
}

bool CardGrid::moveByKey(QWidget *card, int key) {
    QList<int> shown;  // the places of the cards on show
    if (lazy_) {
        for (int i = 0; i < count(); ++i) shown << i;
    } else {
        for (int i = 0; i < eager_.size(); ++i)
            if (!eager_[i]->isHidden()) shown << i;
    }
    const int from = static_cast<int>(shown.indexOf(indexOf(card)));
    if (from < 0) return false;
    const int columns = columnCount();
    const int last = static_cast<int>(shown.size()) - 1;
    int to = from;
    switch (key) {
    case Qt::Key_Left: to = from - 1; break;
    case Qt::Key_Right: to = from + 1; break;
    case Qt::Key_Up: to = from - columns; break;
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
    focusCard(shown[to]);
    return true;
}

bool CardGrid::event(QEvent *event) {
    if (event->type() != kBuildAnchors) return QScrollArea::event(event);
    anchorsPosted_ = false;
    anchorsDue_ = true;
    updateBuilt();
    return true;
}

bool CardGrid::eventFilter(QObject *watched, QEvent *event) {
    if (watched == content_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) updateBuilt();
        return QScrollArea::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QScrollArea::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    auto *widget = static_cast<QWidget *>(watched);
    if (lazy_ && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (modifiers & ~Qt::ShiftModifier) == 0) {
        const bool forward = key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier;
        return moveFocus(widget, forward);
    }
    if (modifiers != Qt::NoModifier || indexOf(widget) < 0) return false;
    return moveByKey(widget, key->key());
}

}  // namespace veltra
