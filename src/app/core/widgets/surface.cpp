/*
 * Paints a rounded rectangle behind its children, with an optional fill and border. An invalid
 * colour leaves that part out, and setting a colour equal to the current one causes no repaint.
 */
#include "core/widgets/surface.h"

#include <QPainter>

namespace veltra {

Surface::Surface(QColor fill, QColor border, int radius, QWidget *parent)
    : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)), radius_(radius) {}

void Surface::setFill(const QColor &fill) {
    if (fill == fill_) return;
    fill_ = fill;
    update();
}

void Surface::setBorder(const QColor &border) {
    if (border == border_) return;
    border_ = border;
    update();
}

void Surface::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border_.isValid() ? QPen(border_, 1) : Qt::NoPen);
    p.setBrush(fill_.isValid() ? QBrush(fill_) : Qt::NoBrush);
    // Moved in by half the pen width, so the border is not cut at the edges: a 100 px wide surface
    // is outlined from 0.5 to 99.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

}  // namespace veltra
