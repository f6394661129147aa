/*
 * Draws a rotating three-quarter arc, either as a widget of its own or as a button's icon. Both
 * use the same paint routine, step and interval, but each object has its own angle and timer. The
 * widget's timer follows its visibility; the button's timer runs from setBusy(true) to
 * setBusy(false) and is itself the busy flag.
 */
#include "core/widgets/busy_indicator.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace veltra {

void BusyIndicator::paint(QPainter &painter, const QRectF &rect, const QColor &color, int angle) {
    const qreal side = qMin(rect.width(), rect.height());
    const qreal stroke = qMax(2.0, side / 9.0);
    // The pen straddles its path, so the arc is inset by half a stroke plus one unit on each side.
    // An 18 x 18 rect at the origin has a stroke of 2 and an arc box that starts at (2, 2) and is
    // 14 wide.
    const QRectF arc(rect.center().x() - side / 2 + stroke / 2 + 1, rect.center().y() - side / 2 + stroke / 2 + 1,
                     side - stroke - 2, side - stroke - 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt angles are sixteenths of a degree, counter-clockwise: a negative start turns clockwise.
    painter.drawArc(arc, -angle * 16, 270 * 16);
    painter.restore();
}

QPixmap BusyIndicator::frame(int size, const QColor &color, int angle, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint(p, QRectF(0, 0, size, size), color, angle);
    return pixmap;
}

BusyIndicator::BusyIndicator(int size, QColor color, QWidget *parent) : QWidget(parent), color_(std::move(color)) {
    setFixedSize(size, size);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Twenty steps of 18 degrees, 40 ms apart, make one turn in 800 ms.
        angle_ = (angle_ + stepDegrees) % 360;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // The angle is kept, so the arc goes on from the same place when shown again.
    timer_.stop();
}

void BusyIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint(p, QRectF(rect()), color_, angle_);
}

ButtonBusyIndicator::ButtonBusyIndicator(QAbstractButton *button, QColor color, int size)
    : QObject(button), button_(button), color_(std::move(color)), size_(size) {
    timer_.setInterval(BusyIndicator::intervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + BusyIndicator::stepDegrees) % 360;
        paintFrame();
    });
}

void ButtonBusyIndicator::setBusy(bool busy) {
    // A repeated call must do nothing: a second setBusy(true) would save the spinner frame as the
    // idle icon, and setBusy(false) would then restore that.
    if (!button_ || busy == timer_.isActive()) return;
    if (busy) {
        idle_ = button_->icon();
        angle_ = 0;
        timer_.start();
        paintFrame();
    } else {
        timer_.stop();
        button_->setIcon(idle_);
    }
}

void ButtonBusyIndicator::setIdleIcon(const QIcon &icon) {
    idle_ = icon;
    if (button_ && !timer_.isActive()) button_->setIcon(icon);
}

void ButtonBusyIndicator::paintFrame() {
    if (!button_) return;
    // Without a positive size the button's icon height is read for each frame, so a later change
    // of it is followed.
    const int size = size_ > 0 ? size_ : button_->iconSize().height();
    const QPixmap pixmap = BusyIndicator::frame(size, color_, angle_, button_->devicePixelRatioF());
    // The same frame in the disabled mode: a busy button is disabled but keeps its colour.
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    button_->setIcon(icon);
}

}  // namespace veltra
