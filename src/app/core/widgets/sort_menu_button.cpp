#include "core/widgets/sort_menu_button.h"

#include "core/theme/app_theme.h"
#include "core/widgets/icon_label.h"
#include "platform/shaped_text.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>

namespace veltra {

namespace {
constexpr int kLeft = 14;
constexpr int kRight = 8;
constexpr int kGap = 6;
constexpr int kSortIcon = 20;
constexpr int kArrowIcon = 22;
}  // namespace

SortMenuButton::SortMenuButton(QList<Choice> choices, const QString &tooltip, QWidget *parent)
    : QPushButton(parent), choices_(std::move(choices)), menu_(new QMenu(this)), actions_(new QActionGroup(menu_)) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFont(AppTheme::font(TextRole::label));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(preferredHeight);
    actions_->setExclusive(true);
    for (int i = 0; i < choices_.size(); ++i) {
        QAction *action = menu_->addAction(choices_[i].menuText);
        action->setCheckable(true);
        action->setData(i);
        actions_->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] {
            // The state changes before the signal, so a listener that calls current() or
            // currentLabel() gets the new key. Picking the key that is already checked emits as
            // well.
            setCurrent(i);
            emit selected(i);
        });
    }
    // The menu is not given to QPushButton::setMenu(), so the click has to open it here.
    connect(this, &QPushButton::clicked, this, &SortMenuButton::showMenu);
    // With an empty list the range check in setCurrent() returns at once, and currentLabel() then
    // gives an empty string.
    setCurrent(0);
}

void SortMenuButton::showMenu() {
    // popup(), not exec(): no nested event loop.
    menu_->popup(mapToGlobal(QPoint(0, height() + 4)), actions_->checkedAction());
}

void SortMenuButton::setCurrent(int index) {
    if (index < 0 || index >= choices_.size()) return;
    current_ = index;
    for (QAction *action : actions_->actions()) action->setChecked(action->data().toInt() == index);
    setText(choices_[index].label);
    setAccessibleDescription(choices_[index].label);
    // sizeHint() depends on the current label, so the layout must ask for it again.
    updateGeometry();
    update();
}

QString SortMenuButton::currentLabel() const { return choices_.value(current_).label; }

QSize SortMenuButton::sizeHint() const {
    const int text = qRound(platform::ShapedText::of(currentLabel(), font(), this)->advance());
    return QSize(kLeft + kSortIcon + kGap + text + kGap + kArrowIcon + kRight, preferredHeight);
}

void SortMenuButton::paintEvent(QPaintEvent *) {
    const ColorScheme &c = AppTheme::light().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceContainerHigh);
        p.drawRoundedRect(r, radius, radius);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(hasFocus() ? QPen(c.primary, 2) : QPen(isEnabled() ? c.outline : c.outlineVariant, 1));
    p.drawRoundedRect(r, radius, radius);
    const QColor fg = isEnabled() ? c.primary : AppTheme::withAlpha(c.onSurface, 0.38);
    int x = kLeft;
    IconLabel::paintGlyph(p, QRectF(x, (preferredHeight - kSortIcon) / 2.0, kSortIcon, kSortIcon), QStringLiteral("sort"), fg,
                          kSortIcon);
    x += kSortIcon + kGap;
    const int text = qRound(platform::ShapedText::of(currentLabel(), font(), this)->advance());
    p.setPen(fg);
    p.setFont(font());
    platform::ShapedText::drawText(p, QRect(x, 0, text + 1, preferredHeight), Qt::AlignLeft | Qt::AlignVCenter, currentLabel());
    x += text + kGap;
    IconLabel::paintGlyph(p, QRectF(x, (preferredHeight - kArrowIcon) / 2.0, kArrowIcon, kArrowIcon),
                          QStringLiteral("arrow_drop_down"), fg, kArrowIcon);
}

}  // namespace veltra
