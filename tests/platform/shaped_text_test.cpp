#include "platform/icons.h"
#include "platform/shaped_text.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <functional>

using veltra::platform::ShapedText;

namespace {

QFont roboto(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont f(QStringLiteral("Roboto"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont fractional() {
    QFont f(QStringLiteral("Roboto"));
    f.setPointSizeF(12.5 * 0.75);
    return f;
}

struct Case {
    const char *what;
    QString text;
    QFont font;
    QRectF rect;
    int flags;
};

QImage paint(qreal ratio, const std::function<void(QPainter &)> &draw) {
    QImage image(QSize(240, 48) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(40, 60, 90));
    draw(p);
    return image;
}

// The kept line must measure and draw exactly as the font metrics and the painter do, or every
// label drawn from it would move by a pixel somewhere.
TEST(ShapedTextTest, MeasuresAndDrawsAsThePainter) {
    veltra::platform::Icons::loadFonts();
    const Case cases[] = {
        {"plain", QStringLiteral("Items: 20"), fractional(), QRectF(10, 8, 200, 24), Qt::AlignLeft | Qt::AlignVCenter},
        {"kerned pairs", QStringLiteral("AVATAR Ty. Wa"), roboto(18, QFont::DemiBold), QRectF(4, 2, 230, 40),
         Qt::AlignLeft | Qt::AlignVCenter},
        {"centred", QStringLiteral("Art History"), roboto(14, QFont::Medium), QRectF(0.5, 0, 201.5, 44),
         Qt::AlignCenter},
        {"trailing space", QStringLiteral("Limit "), roboto(13), QRectF(3, 3, 120, 30), Qt::AlignLeft | Qt::AlignTop},
        {"at the bottom", QStringLiteral("Pending"), roboto(14), QRectF(3, 3, 120, 30), Qt::AlignLeft | Qt::AlignBottom},
        {"cut by its rectangle", QStringLiteral("Schedule: Nov 4, 2026 1:00 PM"), fractional(), QRectF(10, 14, 90, 10),
         Qt::AlignLeft | Qt::AlignVCenter},
        {"icon ligature", QStringLiteral("play_circle"), veltra::platform::Icons::font(18), QRectF(20, 10, 18, 18),
         Qt::AlignCenter},
        {"not one line: drawn by the painter", QStringLiteral("two\nlines"), roboto(12), QRectF(0, 0, 200, 48),
         Qt::AlignLeft | Qt::AlignTop},
        {"right-aligned: drawn by the painter", QStringLiteral("60 of 60"), roboto(14), QRectF(0, 0, 200, 48),
         Qt::AlignRight | Qt::AlignVCenter},
        {"right to left", QStringLiteral("\u05e9\u05dc\u05d5\u05dd 12"), roboto(14), QRectF(0, 0, 200, 48),
         Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShapedText::of(c.text, c.font, nullptr)->advance(), QFontMetricsF(c.font).horizontalAdvance(c.text));
        // A widget's painter runs left to right, an image's in the text's own direction.
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::LayoutDirectionAuto}) {
            for (const qreal ratio : {1.0, 1.5, 2.0}) {
                SCOPED_TRACE(testing::Message() << "direction " << direction << ", ratio " << ratio);
                const QImage byPainter = paint(ratio, [&](QPainter &p) {
                    p.setLayoutDirection(direction);
                    p.setFont(c.font);
                    p.drawText(c.rect, c.flags, c.text);
                });
                const QImage kept = paint(ratio, [&](QPainter &p) {
                    p.setLayoutDirection(direction);
                    p.setFont(c.font);
                    ShapedText::drawText(p, c.rect, c.flags, c.text);
                });
                EXPECT_EQ(byPainter, kept);
                EXPECT_NE(byPainter, paint(ratio, [](QPainter &) {})) << "nothing drawn";
            }
        }
    }
}

TEST(ShapedTextTest, OneShapingPerTextFontAndResolution) {
    const QFont font = roboto(14);
    const auto first = ShapedText::of(QStringLiteral("Submitted"), font, nullptr);
    EXPECT_EQ(ShapedText::of(QStringLiteral("Submitted"), font, nullptr), first);
    EXPECT_NE(ShapedText::of(QStringLiteral("Submitted"), roboto(15), nullptr), first);
    EXPECT_NE(ShapedText::of(QStringLiteral("Submitted "), font, nullptr), first);
    // A long text (a question's heading, say) is measured all the same but not kept.
    const QString longText = QStringLiteral("Explain how a gene relates to DNA and chromosomes. ").repeated(4);
    const auto once = ShapedText::of(longText, font, nullptr);
    EXPECT_NE(ShapedText::of(longText, font, nullptr), once);
    EXPECT_EQ(once->advance(), QFontMetricsF(font).horizontalAdvance(longText));
}

}  // namespace
