#pragma once

#include "core/widgets/card_grid.h"

#include <QWidget>

namespace veltra {

// A grey rounded block that stands where content will be. Hidden from screen readers.
class PlaceholderBlock : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderBlock(int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int radius_;
};

// The loading view of a list screen: a placeholder bar where the filter bar goes and a number of
// placeholder cards in a card grid, without text. Screen readers hear its accessible name
// ("Loading" unless set otherwise). Compose other skeletons from PlaceholderBlocks.
//
//   auto *loading = new LoadingSkeleton(6, {{{1160, 3}, {760, 2}}, 250, 14, 420}, parent);
class LoadingSkeleton : public QWidget {
    Q_OBJECT
public:
    LoadingSkeleton(int cardCount, CardGridOptions grid, QWidget *parent = nullptr);

    static constexpr int barHeight = 44;

    QList<PlaceholderBlock *> cards() const { return cards_; }

private:
    QList<PlaceholderBlock *> cards_;
};

}  // namespace veltra
