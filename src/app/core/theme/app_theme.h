#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QWidget;

namespace veltra {

// Material 3 light colour roles for the seed 0xFF263D96, "tonal spot" variant. Computed once
// with @material/material-color-utilities 0.3.0 (SchemeTonalSpot(Hct.fromInt(0xFF263D96),
// false, 0.0) read through MaterialDynamicColors) and written here as constants.
struct ColorScheme {
    QColor primary{0x4f, 0x5b, 0x92};
    QColor onPrimary{0xff, 0xff, 0xff};
    QColor primaryContainer{0xdd, 0xe1, 0xff};
    QColor onPrimaryContainer{0x37, 0x43, 0x79};
    QColor secondary{0x5a, 0x5d, 0x72};
    QColor onSecondary{0xff, 0xff, 0xff};
    QColor secondaryContainer{0xdf, 0xe1, 0xf9};
    QColor onSecondaryContainer{0x42, 0x46, 0x59};
    QColor tertiary{0x76, 0x54, 0x6e};
    QColor onTertiary{0xff, 0xff, 0xff};
    QColor tertiaryContainer{0xff, 0xd7, 0xf3};
    QColor onTertiaryContainer{0x5c, 0x3d, 0x56};
    QColor error{0xba, 0x1a, 0x1a};
    QColor onError{0xff, 0xff, 0xff};
    QColor errorContainer{0xff, 0xda, 0xd6};
    QColor onErrorContainer{0x93, 0x00, 0x0a};
    QColor surface{0xfb, 0xf8, 0xff};
    QColor onSurface{0x1b, 0x1b, 0x21};
    QColor onSurfaceVariant{0x45, 0x46, 0x4f};
    QColor surfaceContainerLowest{0xff, 0xff, 0xff};
    QColor surfaceContainerLow{0xf5, 0xf2, 0xfa};
    QColor surfaceContainer{0xef, 0xed, 0xf4};
    QColor surfaceContainerHigh{0xe9, 0xe7, 0xef};
    QColor surfaceContainerHighest{0xe3, 0xe1, 0xe9};
    QColor outline{0x76, 0x76, 0x80};
    QColor outlineVariant{0xc6, 0xc5, 0xd0};
    QColor inverseSurface{0x30, 0x30, 0x36};
    QColor onInverseSurface{0xf2, 0xf0, 0xf7};
    QColor inversePrimary{0xb8, 0xc3, 0xff};
    QColor shadow{0, 0, 0};
    QColor scrim{0, 0, 0};
};

// The colours of one tinted element (pill, chip, badge, avatar): its fill, what is drawn on it,
// and its border (invalid: none).
struct Tone {
    QColor background;
    QColor foreground;
    QColor border;
};

// Colour families a tinted element can take from the scheme.
enum class ToneRole { neutral, primary, secondary, tertiary, error };

// Corner radii of the shared controls, in logical pixels.
struct Radii {
    static constexpr int field = 4;   // text fields and raised buttons
    static constexpr int small = 8;   // chips, placeholder bars, notices
    static constexpr int medium = 12; // cards, panels, boxes in dialogs
    static constexpr int full = 999;  // pills and segmented selectors: fully rounded ends
};

// The type scale of the screens: each role is a pixel size and a weight of Roboto.
enum class TextRole {
    display,      // 38 px, extra-bold: the portal title of the sign-in panel
    brand,        // 28 px, extra-bold: the application name on the sign-in panel
    headline,     // 28 px, bold: the heading of a form
    screenTitle,  // 24 px, semi-bold: the title in a screen header
    dialogTitle,  // 22 px: the title of a dialog
    title,        // 20 px, bold: the title of a message view
    cardTitle,    // 18 px, semi-bold
    bodyLarge,    // 16 px
    subtitle,     // 15 px: the line under a screen title
    body,         // 14 px
    bodyStrong,   // 14 px, bold
    label,        // 14 px, medium: counts and button-like text
    caption,      // 13 px: field captions, secondary lines
    captionStrong,// 13 px, semi-bold: badges
    small,        // 12.5 px: detail chips
    hint,         // 12 px: validation messages under a field
};

// The application's one light theme. light() hands out one instance that lives for the whole
// process, so a reference to it or to its colours never dangles.
class AppTheme {
public:
    static constexpr quint32 seedColor = 0xFF263D96;
    static constexpr int cornerRadius = Radii::field;

    static const AppTheme &light();

    const ColorScheme &colors() const { return colors_; }
    // Muted text on surfaces.
    QColor mutedOnSurface() const { return colors_.onSurfaceVariant; }
    Tone tone(ToneRole role) const;

    static QFont font(TextRole role);
    // A colour with its alpha channel replaced (0..1).
    static QColor withAlpha(QColor color, qreal alpha);

    // Sets the widget's font to the role and, when given, its text colour. Set the colour on each
    // label: under the application's style sheet a label does not take its parent's.
    static void setTextStyle(QWidget *widget, TextRole role, const QColor &color = QColor());
    static void setTextColor(QWidget *widget, const QColor &color);

    // Palette, fonts and the style sheet of the shared controls.
    void apply(QApplication &app) const;
    QString styleSheet() const;

private:
    AppTheme() = default;
    ColorScheme colors_;
};

}  // namespace veltra
