#include "core/widgets/icon_label.h"

#include "core/widgets/kit_accessibility.h"
#include "platform/icons.h"
#include "platform/shaped_text.h"

#include <QPainter>

namespace veltra {

IconLabel::IconLabel(QString name, QColor color, int pixelSize, QWidget *parent)
    : QWidget(parent), name_(std::move(name)), color_(std::move(color)), pixelSize_(pixelSize) {
    kit::installAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the widget beneath, so an icon placed on a clickable area does not
    // block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconLabel::setIcon(const QString &name, const QColor &color) {
    if (name == name_ && color == color_) return;
    name_ = name;
    color_ = color;
    update();
}

// One spare pixel on each side of the centred glyph: 24 gives 26.
QSize IconLabel::sizeHint() const { return QSize(pixelSize_ + 2, pixelSize_ + 2); }

void IconLabel::paintGlyph(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                           int pixelSize) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    painter.setFont(platform::Icons::font(pixelSize));
    // A ligature of the icon font: the same few names are shaped again and again otherwise.
    platform::ShapedText::drawText(painter, rect, Qt::AlignCenter, name);
    painter.restore();
}

void IconLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QColor c = color_;
    // Scales the alpha of a copy, so 0.5 becomes 0.19 and color_ is unchanged when the widget is
    // enabled again.
    if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.38);
    paintGlyph(p, QRectF(rect()), name_, c, pixelSize_);
}

}  // namespace veltra
