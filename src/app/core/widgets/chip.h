#pragma once

#include "core/theme/app_theme.h"

#include <QMargins>
#include <QWidget>

namespace veltra {

// How a Chip is drawn.
struct ChipStyle {
    TextRole textRole = TextRole::small;
    int radius = Radii::small;
    int iconSize = 16;
    QMargins padding{10, 4, 10, 4};
    bool bordered = false;
    bool toolTipWhenCut = true;  // the full text as tooltip while it is cut
};

// A small rounded label: an optional icon and one line of text in the colours of a Tone, cut
// with an ellipsis at maxWidth (the full text is the tooltip then). Screen readers read the
// whole text; the icon is not read. Detail chips ("Teacher: ...") and status chips are Chips;
// StatusPill is the bordered, bold variant.
//
//   auto *chip = new Chip(QStringLiteral("School year: 2025-2026"), theme.tone(ToneRole::neutral), parent);
//   chip->setMaximumWidth(210);
//   auto *status = new Chip(QStringLiteral("Available"), theme.tone(ToneRole::primary), parent,
//                           QStringLiteral("play_circle"));
class Chip : public QWidget {
    Q_OBJECT
public:
    using Style = ChipStyle;

    Chip(const QString &text, Tone tone, QWidget *parent = nullptr, const QString &iconName = QString(),
         ChipStyle style = ChipStyle());

    QString text() const { return text_; }
    void setText(const QString &text);
    QString iconName() const { return iconName_; }
    void setIconName(const QString &iconName);
    Tone tone() const { return tone_; }
    void setTone(const Tone &tone);
    // The text as drawn at the current width (with the ellipsis when cut).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textRect() const;
    qreal textWidth() const;
    void checkMeasuredFont() const;
    void textChanged();
    void updateToolTip();

    QString text_;
    QString iconName_;
    Tone tone_;
    Style style_;
    // Measuring and eliding shape the text, which is the costly part of a chip: kept until the
    // text, the font or the width changes. (A style sheet sets the same font again on polish.)
    mutable QFont measuredFont_;
    mutable qreal textWidth_ = -1;
    mutable int shownFor_ = -1;
    mutable QString shown_;
};

}  // namespace veltra
