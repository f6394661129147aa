/*
 * Animates a button's icon with a timer: each tick turns the arc and sets a freshly drawn icon.
 * The button's earlier icon is not remembered, so the caller hands stop() the one to show next.
 */
#include "core/widgets/busy_icon.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace veltra {

BusyIcon::BusyIcon(QAbstractButton *button, QColor color, int size)
    : QObject(button), button_(button), color_(std::move(color)), size_(size) {
    timer_.setInterval(60);
    connect(&timer_, &QTimer::timeout, this, &BusyIcon::advance);
}

QIcon BusyIcon::frame(const QColor &color, int size, int angle) {
    const qreal dpr = 2.0;
    // Size 18 gives 36 x 36 physical pixels, while the drawing below stays in logical units.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is 2 up to size 18 and grows from there; size 36 gives 4.
    const qreal stroke = qMax(2.0, size / 9.0);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r(stroke, stroke, size - 2 * stroke, size - 2 * stroke);
    p.drawArc(r, -angle * 16, 270 * 16);
    p.end();
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

void BusyIcon::start() {
    if (!button_) return;
    angle_ = 0;
    button_->setIcon(frame(color_, size_, angle_));
    timer_.start();
}

void BusyIcon::stop(const QIcon &restore) {
    timer_.stop();
    if (button_) button_->setIcon(restore);
}

void BusyIcon::advance() {
    if (!button_) {
        timer_.stop();
        return;
    }
    // Twelve steps of 60 ms make one turn in 720 ms.
    angle_ = (angle_ + 30) % 360;
    button_->setIcon(frame(color_, size_, angle_));
}

}  // namespace veltra
