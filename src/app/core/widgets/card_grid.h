#pragma once

#include <QLayout>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace veltra {

// How a grid of equal cards is laid out: the number of columns by the available width, a fixed
// card height, the gap between cards, and optionally a maximum card width.
struct CardGridOptions {
    struct Step {
        int minWidth;  // from this width on (logical pixels) ...
        int columns;   // ... this many columns
    };
    QList<Step> steps;  // any order; below every step: one column
    int cardHeight = 250;
    int spacing = 14;
    int maxItemWidth = 0;  // 0: cards fill their column

    int columnsFor(int width) const;
};

// The layout: cards left to right, row by row, each column equally wide.
//
//   auto *layout = new CardGridLayout({{{1160, 3}, {760, 2}}, 250, 14}, container);
//   layout->addWidget(card);
//
// With setPlaceCount() it lays out that many places, as tall as all of them, of which only
// those given a widget with placeWidget() are filled: a long list need not be built to be laid
// out.
class CardGridLayout : public QLayout {
public:
    explicit CardGridLayout(CardGridOptions options, QWidget *parent = nullptr);
    ~CardGridLayout() override;

    const CardGridOptions &options() const { return options_; }
    int columnCount() const;  // at the current width
    // The size each card gets at the current geometry; invalid before the layout has one.
    QSize cellSize() const;

    void setPlaceCount(int count);
    void placeWidget(QWidget *widget, int place);
    // Where a place is at the current geometry, in the parent widget.
    QRect placeRect(int place) const;
    // The first and last places that meet rect (in the parent widget); first > last if none.
    std::pair<int, int> placesIn(const QRect &rect) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int placeCount() const;
    int cellWidth(int areaWidth) const;
    QRect placeRect(int place, const QRect &area) const;

    CardGridOptions options_;
    QList<QLayoutItem *> items_;
    QList<int> places_;    // the place of each item; -1: the next one in order
    int placeCount_ = -1;  // -1: the widgets added, in order
};

// A vertically scrolling grid of cards. The arrow keys move the focus from card to card (up and
// down by a row), Home and End to the first and last card; Tab enters and leaves the grid as
// usual.
//
// setCards() shows the cards it is given. setItems() shows a list of any length, of which only
// the cards in view are built, when they come into view (and the first and the last, where Tab
// and Shift+Tab enter the grid, once that frame is drawn); a card that scrolls far out of view is
// deleted again, unless it has the keyboard focus. Tab, the
// arrow keys, Home and End reach every card all the same: the card they go to is built. Calling
// setItems() again keeps a card whose item shows the same as before (same id, same content) and
// builds the others. Either way, replaced cards are deleted later (one of them may be handling
// the click that caused the change).
//
//   auto *grid = new CardGrid({{{1160, 3}, {760, 2}}, 250, 14}, parent);
//   grid->setGridMargins({24, 2, 24, 24});
//   grid->setItems(std::move(items));
class CardGrid : public QScrollArea {
    Q_OBJECT
public:
    // One card of setItems(): its id, what it shows (compared with same()), and how it is made.
    struct Item {
        qint64 id = 0;
        std::shared_ptr<const void> content;
        // Whether two contents show the same; null: a card is never kept.
        bool (*same)(const void *, const void *) = nullptr;
        std::function<QWidget *(QWidget *parent)> make;
    };

    explicit CardGrid(CardGridOptions options, QWidget *parent = nullptr);

    void setCards(const QList<QWidget *> &cards);
    void setItems(std::vector<Item> items);

    // Every card, built or not.
    int count() const;
    // The cards that are built, in order.
    QList<QWidget *> cards() const;
    // The place of a card, or -1.
    int indexOf(const QWidget *card) const;
    qint64 idAt(int index) const;
    // Builds the card at index if it is not, and scrolls it into view; null for a bad index.
    QWidget *cardAt(int index);

    int columnCount() const { return layout_->columnCount(); }
    // Margins around the cards inside the scrolled area.
    void setGridMargins(const QMargins &margins) { layout_->setContentsMargins(margins); }
    QWidget *content() const { return content_; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clear();
    QWidget *build(int index);
    // Builds what is in view, deletes what is far out of it.
    void updateBuilt();
    // The Tab order of the built cards and the controls in them, by place.
    void orderFocusChain();
    QList<QWidget *> stopsOf(QWidget *card) const;
    bool moveFocus(QWidget *from, bool forward);
    bool moveByKey(QWidget *card, int key);
    void focusCard(int index);

    QWidget *content_;
    CardGridLayout *layout_;
    bool lazy_ = false;
    std::vector<Item> items_;
    std::vector<QPointer<QWidget>> built_;  // by place, in lazy mode
    QList<QWidget *> eager_;                // the cards of setCards()
    bool updating_ = false;
    bool anchorsDue_ = false;
    bool anchorsPosted_ = false;
};

}  // namespace veltra
