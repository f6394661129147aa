/*
 * Paints a card and turns a click or key press on it into one signal. Mouse and keyboard both end
 * in activate(), which checks activatable_ itself, so a direct call on an inactive card emits
 * nothing. Hover and focus are not stored: paintEvent() asks the widget for them, and the enter,
 * leave and focus handlers schedule the repaint.
 */
#include "core/widgets/card.h"

#include "core/theme/app_theme.h"
#include "core/widgets/kit_accessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace veltra {

Card::Card(QColor accent, QWidget *parent) : QFrame(parent), accent_(std::move(accent)) {
    kit::installAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void Card::setAccent(const QColor &accent) {
    accent_ = accent;
    update();
}

void Card::setActivatable(bool activatable) {
    activatable_ = activatable;
    setFocusPolicy(activatable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(activatable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Card::activate() {
    if (activatable_) emit activated();
}

void Card::paintEvent(QPaintEvent *) {
    const ColorScheme &c = AppTheme::light().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset keeps the one-unit outline inside the widget and in line with the
    // pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, Radii::medium, Radii::medium);
    p.fillPath(path, activatable_ && underMouse() ? c.surfaceContainerLow : c.surfaceContainerLowest);
    p.save();
    // Clipping gives the strip the card's rounded top corners. It is undone before the outline is
    // drawn, which would otherwise lose its outer half.
    p.setClipPath(path);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), accentHeight), accent_);
    p.restore();
    if (hasFocus()) {
        p.setPen(QPen(c.primary, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), Radii::medium, Radii::medium);
    } else {
        p.setPen(QPen(c.outlineVariant, 1));
        p.drawPath(path);
    }
}

void Card::enterEvent(QEnterEvent *event) {
    QFrame::enterEvent(event);
    update();
}

void Card::leaveEvent(QEvent *event) {
    QFrame::leaveEvent(event);
    update();
}

void Card::mousePressEvent(QMouseEvent *event) {
    // Accepting the press brings the release to this card; QFrame's handler would let both pass to
    // the parent.
    if (activatable_ && event->button() == Qt::LeftButton) event->accept();
    else QFrame::mousePressEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent *event) {
    // Dragging off the card before letting go calls the click off.
    if (activatable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
    else QFrame::mouseReleaseEvent(event);
}

void Card::keyPressEvent(QKeyEvent *event) {
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Enter on the numeric keypad carries KeypadModifier, so that flag is masked out; with Ctrl or
    // Shift held the key goes to QFrame.
    if (activatable_ && press && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        activate();
        return;
    }
    QFrame::keyPressEvent(event);
}

void Card::focusInEvent(QFocusEvent *event) {
    QFrame::focusInEvent(event);
    update();
}

void Card::focusOutEvent(QFocusEvent *event) {
    QFrame::focusOutEvent(event);
    update();
}

}  // namespace veltra
