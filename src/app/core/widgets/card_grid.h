#pragma once

#include <QLayout>
#include <QList>
#include <QScrollArea>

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
class CardGridLayout : public QLayout {
public:
    explicit CardGridLayout(CardGridOptions options, QWidget *parent = nullptr);
    ~CardGridLayout() override;

    const CardGridOptions &options() const { return options_; }
    int columnCount() const;  // at the current width
    // The size each card gets at the current geometry; invalid before the layout has one.
    QSize cellSize() const;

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
    int visibleCount() const;
    int cellWidth(int areaWidth) const;

    CardGridOptions options_;
    QList<QLayoutItem *> items_;
};

// A vertically scrolling grid of cards. setCards() replaces the cards; the old ones are
// deleted later (one of them may be handling the click that caused the change). The arrow
// keys move the focus from card to card (up and down by a row), Home and End to the first
// and last card; Tab enters and leaves the grid as usual.
//
//   auto *grid = new CardGrid({{{1160, 3}, {760, 2}}, 250, 14}, parent);
//   grid->setContentsMargins(24, 2, 24, 24);
//   grid->setCards(cards);
class CardGrid : public QScrollArea {
    Q_OBJECT
public:
    explicit CardGrid(CardGridOptions options, QWidget *parent = nullptr);

    void setCards(const QList<QWidget *> &cards);
    QList<QWidget *> cards() const;
    int columnCount() const { return layout_->columnCount(); }
    // Margins around the cards inside the scrolled area.
    void setGridMargins(const QMargins &margins) { layout_->setContentsMargins(margins); }
    QWidget *content() const { return content_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *content_;
    CardGridLayout *layout_;
};

}  // namespace veltra
