#include "core/widgets/chip.h"

#include "core/widgets/icon_label.h"
#include "core/widgets/kit_accessibility.h"
#include "platform/shaped_text.h"

#include <QFontMetrics>
#include <QPainter>

namespace veltra {

namespace {
constexpr int kIconGap = 6;
}

Chip::Chip(const QString &text, Tone tone, QWidget *parent, const QString &iconName, Style style)
    : QWidget(parent), text_(text), iconName_(iconName), tone_(std::move(tone)), style_(style) {
    kit::installAccessibility();
    setFont(AppTheme::font(style_.textRole));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    textChanged();
}

void Chip::setText(const QString &text) {
    if (text == text_) return;
    text_ = text;
    textChanged();
}

void Chip::setIconName(const QString &iconName) {
    if (iconName == iconName_) return;
    iconName_ = iconName;
    // The cached text width stays valid here. shownText compares the width it cut for with the
    // current textRect, so it notices by itself that the icon takes or frees room.
    updateGeometry();
    update();
}

void Chip::setTone(const Tone &tone) {
    tone_ = tone;
    update();
}

void Chip::textChanged() {
    textWidth_ = -1;
    shownFor_ = -1;
    setAccessibleName(text_);
    updateGeometry();
    update();
    // Not at the default size a widget has before anyone sized or showed it: the first resize
    // decides.
    if (testAttribute(Qt::WA_Resized) || !testAttribute(Qt::WA_PendingResizeEvent)) updateToolTip();
}

void Chip::updateToolTip() {
    // With toolTipWhenCut off the tooltip is not touched at all, so one set by the owner stays.
    if (style_.toolTipWhenCut) setToolTip(shownText() == text_ ? QString() : text_);
}

void Chip::checkMeasuredFont() const {
    if (font() == measuredFont_) return;
    measuredFont_ = font();
    textWidth_ = -1;
    shownFor_ = -1;
}

qreal Chip::textWidth() const {
    checkMeasuredFont();
    if (textWidth_ < 0) textWidth_ = platform::ShapedText::of(text_, font(), this)->advance();
    return textWidth_;
}

QSize Chip::sizeHint() const {
    const QFontMetrics fm(font());
    const int icon = iconName_.isEmpty() ? 0 : style_.iconSize + kIconGap;
    // The extra pixel makes up for rounding down. With padding 10, a 16 pixel icon and a text of
    // 50.4, the width is 10 + 22 + 50 + 1 + 10 = 93; textRect then gets 51 and the text is not
    // cut.
    const int width = style_.padding.left() + icon + qRound(textWidth()) + 1 + style_.padding.right();
    const int height = style_.padding.top() + qMax(fm.height(), iconName_.isEmpty() ? 0 : style_.iconSize) +
                       style_.padding.bottom();
    return QSize(width, height);
}

// Leaves room for just the ellipsis beside the icon and padding, so a layout can squeeze the chip
// far below its full text.
QSize Chip::minimumSizeHint() const {
    const QSize hint = sizeHint();
    const int icon = iconName_.isEmpty() ? 0 : style_.iconSize + kIconGap;
    return QSize(style_.padding.left() + icon + QFontMetrics(font()).horizontalAdvance(QChar(0x2026)) +
                     style_.padding.right(),
                 hint.height());
}

QRect Chip::textRect() const {
    QRect r = rect().marginsRemoved(style_.padding);
    if (!iconName_.isEmpty()) r.setLeft(r.left() + style_.iconSize + kIconGap);
    return r;
}

QString Chip::shownText() const {
    // Never negative: -1 is the stale mark of shownFor_, and a width of -1 would match it and
    // return an old string.
    const int width = qMax(0, textRect().width());
    // Has to run before the comparison, since a new font resets shownFor_.
    checkMeasuredFont();
    if (width != shownFor_) {
        // A text that fits is kept whole, as eliding would keep it, without shaping it again.
        shown_ = textWidth() <= width ? text_ : QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width);
        shownFor_ = width;
    }
    return shown_;
}

void Chip::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    updateToolTip();
}

void Chip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = qMin<qreal>(style_.radius, r.height() / 2);
    p.setPen(style_.bordered && tone_.border.isValid() ? QPen(tone_.border, 1) : Qt::NoPen);
    p.setBrush(tone_.background);
    p.drawRoundedRect(r, radius, radius);
    const QRect content = rect().marginsRemoved(style_.padding);
    if (!iconName_.isEmpty()) {
        const QRectF iconRect(content.left(), content.center().y() - style_.iconSize / 2.0 + 0.5, style_.iconSize,
                              style_.iconSize);
        IconLabel::paintGlyph(p, iconRect, iconName_, tone_.foreground, style_.iconSize);
    }
    p.setPen(tone_.foreground);
    p.setFont(font());
    // Drawn from the shaping it was measured with.
    platform::ShapedText::drawText(p, textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace veltra
