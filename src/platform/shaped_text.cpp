#include "platform/shaped_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace veltra::platform {

namespace {

struct Key {
    QString text;
    QFont font;
    int dpi;
    Qt::LayoutDirection direction;
    bool operator==(const Key &other) const {
        return dpi == other.dpi && direction == other.direction && text == other.text && font == other.font;
    }
};

size_t qHash(const Key &key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.dpi, static_cast<int>(key.direction));
}

// The labels of a few screens: a few hundred short lines. Past this many the whole cache goes;
// longer texts (a question, a message) are shaped for the caller alone.
constexpr qsizetype kMaxKept = 1024;
constexpr qsizetype kMaxKeptLength = 160;

QHash<Key, std::shared_ptr<const ShapedText>> &kept() {
    static QHash<Key, std::shared_ptr<const ShapedText>> lines;
    static const bool watching = [] {
        // Glyphs shaped with fonts that have since changed would be drawn from stale fonts.
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { lines.clear(); });
        return true;
    }();
    Q_UNUSED(watching);
    return lines;
}

// What QPainter::drawText would lay out differently from one plain line: breaks, tabs, the
// length-variant separator.
bool isOneLine(const QString &text) {
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9c) || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

// The flags a kept line is drawn under by itself: vertical alignment, left or centred, single
// line, no clip.
bool isPlainFlags(int flags) {
    constexpr int own = Qt::AlignVertical_Mask | Qt::AlignLeft | Qt::AlignHCenter | Qt::TextSingleLine |
                        Qt::TextDontClip;
    return (flags & ~own) == 0;
}

}  // namespace

std::shared_ptr<const ShapedText> ShapedText::of(const QString &text, const QFont &font, const QPaintDevice *device,
                                                 Qt::LayoutDirection direction) {
    if (text.size() > kMaxKeptLength) return std::make_shared<const ShapedText>(text, font, device, direction);
    auto &lines = kept();
    Key key{text, font, device ? device->logicalDpiY() : 0, direction};
    if (const auto found = lines.constFind(key); found != lines.cend()) return *found;
    if (lines.size() >= kMaxKept) lines.clear();
    return *lines.insert(std::move(key), std::make_shared<const ShapedText>(text, font, device, direction));
}

void ShapedText::drawText(QPainter &painter, const QRectF &rect, int flags, const QString &text) {
    of(text, painter.font(), painter.device(), painter.layoutDirection())->draw(painter, rect, flags);
}

ShapedText::ShapedText(const QString &text, const QFont &font, const QPaintDevice *device,
                       Qt::LayoutDirection direction)
    : text_(text), font_(device ? QFont(font, device) : font), direction_(direction) {
    // Measured as QFontMetricsF measures: in the font's own resolution, which is the device's
    // unless the widget sits on a screen of another resolution than the primary one.
    const bool sameResolution = font_.isCopyOf(font) || !device;
    if (!isOneLine(text_) || direction_ == Qt::RightToLeft) {
        advance_ = text_.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text_);
        return;
    }
    // As QPainter::drawText lays out a line: left-aligned in the painter's direction, as wide as
    // it is, with its glyphs kept.
    layout_ = std::make_unique<QTextLayout>(text_, font_);
    QTextOption option;
    option.setTextDirection(direction_);
    option.setAlignment(Qt::AlignLeft);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    const bool oneLine = line.isValid() && !layout_->createLine().isValid();
    layout_->endLayout();
    kept_ = oneLine && layout_->lineCount() == 1;
    advance_ = kept_ && sameResolution ? layout_->lineAt(0).horizontalAdvance()
                                       : QFontMetricsF(font).horizontalAdvance(text_);
}

bool ShapedText::drawsItself(const QPainter &painter, int flags) const {
    return kept_ && isPlainFlags(flags) && painter.layoutDirection() == direction_ && painter.font() == font_;
}

void ShapedText::draw(QPainter &painter, const QRectF &rect, int flags) const {
    if (!drawsItself(painter, flags)) {
        painter.drawText(rect, flags, text_);
        return;
    }
    if (painter.pen().style() == Qt::NoPen) return;
    const QTextLine line = layout_->lineAt(0);
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    qreal yoff = 0;
    if (flags & Qt::AlignBottom) yoff = rect.height() - height;
    else if (flags & Qt::AlignVCenter) yoff = (rect.height() - height) / 2;
    const bool centred = flags & Qt::AlignHCenter;
    const QRectF bounds(rect.x() + (centred ? (rect.width() - width) / 2 : 0), rect.y() + yoff, width, height);
    const bool clip = !(flags & Qt::TextDontClip) && !rect.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    const qreal xoff = centred ? (rect.width() - line.horizontalAdvance()) / 2 : 0;
    line.draw(&painter, QPointF(rect.x() + xoff, rect.y() + yoff));
    if (clip) painter.restore();
}

}  // namespace veltra::platform
