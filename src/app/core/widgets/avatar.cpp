#include "core/widgets/avatar.h"

#include "core/widgets/icon_label.h"
#include "core/widgets/kit_accessibility.h"
#include "platform/shaped_text.h"

#include <QPainter>

namespace veltra {

Avatar::Avatar(Kind kind, const QString &content, Tone tone, QWidget *parent, int size)
    : QWidget(parent), kind_(kind), content_(content), tone_(std::move(tone)) {
    kit::installAccessibility();
    setFixedSize(size, size);
    setFont(AppTheme::font(TextRole::title));
}

void Avatar::setContent(Kind kind, const QString &content, const Tone &tone) {
    kind_ = kind;
    content_ = content;
    tone_ = tone;
    update();
}

QString Avatar::letterOf(const QString &title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // A character outside the basic plane is two code units.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // " algebra" gives "A". The result can be longer than one character, since toUpper() turns "ß"
    // into "SS".
    return trimmed.left(length).toUpper();
}

void Avatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tone_.background);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    if (kind_ == Kind::icon) {
        const int px = width() * 11 / 20;
        IconLabel::paintGlyph(p, QRectF(rect()), content_, tone_.foreground, px);
        return;
    }
    p.setPen(tone_.foreground);
    p.setFont(font());
    platform::ShapedText::drawText(p, rect(), Qt::AlignCenter, content_);
}

}  // namespace veltra
