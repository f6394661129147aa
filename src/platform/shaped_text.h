#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;
class QPaintDevice;
class QRectF;

namespace veltra::platform {

// One line of plain text, shaped once and kept. QFontMetricsF::horizontalAdvance() and
// QPainter::drawText(rect, flags, text) shape the text again at every call, which is most of
// what a small label costs to measure and to paint; a kept line gives the same advance and puts
// the same glyphs at the same places, so the text can be measured and drawn from one shaping.
//
//   const qreal width = ShapedText::of(text, font(), this)->advance();  // QFontMetricsF(font()).horizontalAdvance(text)
//   ...
//   painter.setFont(font());
//   ShapedText::drawText(painter, rect, Qt::AlignLeft | Qt::AlignVCenter, text);  // as painter.drawText(...)
//
// Texts and flags the painter would treat otherwise (line breaks, tabs, a right-to-left painter,
// wrapping, mnemonics, alignments other than left and centred) are drawn by the painter itself.
class ShapedText {
public:
    // The kept line of the text in the font on the device (the widget that paints it: its
    // resolution decides the glyphs) in the painter's direction (a widget's: left to right; an
    // image's: automatic), shaped at the first call. Kept until the fonts change (a long text is
    // not kept).
    static std::shared_ptr<const ShapedText> of(const QString &text, const QFont &font, const QPaintDevice *device,
                                                Qt::LayoutDirection direction = Qt::LeftToRight);

    // painter.drawText(rect, flags, text) from the kept line of the text in the painter's font.
    static void drawText(QPainter &painter, const QRectF &rect, int flags, const QString &text);

    ShapedText(const QString &text, const QFont &font, const QPaintDevice *device, Qt::LayoutDirection direction);
    ShapedText(const ShapedText &) = delete;
    ShapedText &operator=(const ShapedText &) = delete;

    const QString &text() const { return text_; }
    // The advance of the whole text, as QFontMetricsF::horizontalAdvance gives it.
    qreal advance() const { return advance_; }
    // As painter.drawText(rect, flags, text()), with the painter's font being this line's font.
    void draw(QPainter &painter, const QRectF &rect, int flags) const;

private:
    bool drawsItself(const QPainter &painter, int flags) const;

    QString text_;
    QFont font_;
    Qt::LayoutDirection direction_;
    qreal advance_ = 0;
    bool kept_ = false;  // a single line the painter would lay out as it is
    std::unique_ptr<QTextLayout> layout_;
};

}  // namespace veltra::platform
