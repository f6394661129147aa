#include "core/widgets/loading_skeleton.h"

#include "core/theme/app_theme.h"
#include "core/widgets/kit_accessibility.h"

#include <QPainter>
#include <QVBoxLayout>

namespace veltra {

PlaceholderBlock::PlaceholderBlock(int radius, QWidget *parent) : QWidget(parent), radius_(radius) {
    // Only the first call in the process installs anything, so each block of a skeleton can repeat
    // it.
    kit::installAccessibility();
}

void PlaceholderBlock::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::light().colors().surfaceContainerHigh);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

LoadingSkeleton::LoadingSkeleton(int cardCount, CardGridOptions grid, QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Loading"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *bar = new PlaceholderBlock(Radii::small, this);
    bar->setFixedHeight(barHeight);
    layout->addWidget(bar);
    auto *cards = new QWidget(this);
    auto *cardLayout = new CardGridLayout(std::move(grid), cards);
    // The bar is not recorded in cards_; a count of 0 leaves it alone on the page.
    for (int i = 0; i < cardCount; ++i) {
        cards_ << new PlaceholderBlock(Radii::medium, cards);
        cardLayout->addWidget(cards_.last());
    }
    layout->addWidget(cards);
    // Takes the spare height, so the blocks stay at the top.
    layout->addStretch(1);
}

}  // namespace veltra
