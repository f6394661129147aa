#include "core/theme/app_theme.h"

#include "platform/icons.h"
#include "platform/notices.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace veltra {

// Built on the first call from the default member values of ColorScheme. C++ makes this
// initialisation thread-safe, so simultaneous first callers get the same instance.
const AppTheme &AppTheme::light() {
    static const AppTheme theme;
    return theme;
}

// The braces fill Tone in its member order: background, foreground, border. ToneRole::error, for
// example, gives ffdad6, 93000a and ba1a1a.
Tone AppTheme::tone(ToneRole role) const {
    const ColorScheme &c = colors_;
    switch (role) {
    case ToneRole::primary: return {c.primaryContainer, c.onPrimaryContainer, c.primary};
    case ToneRole::secondary: return {c.secondaryContainer, c.onSecondaryContainer, c.secondary};
    case ToneRole::tertiary: return {c.tertiaryContainer, c.onTertiaryContainer, c.tertiary};
    case ToneRole::error: return {c.errorContainer, c.onErrorContainer, c.error};
    // Leaves the switch for the return after it, which also covers a value outside the
    // enumeration. With no default label, the compiler can warn when a new role lacks a case.
    case ToneRole::neutral: break;
    }
    return {c.surfaceContainerHighest, c.onSurfaceVariant, c.outline};
}

QFont AppTheme::font(TextRole role) {
    struct Spec {
        qreal px;
        QFont::Weight weight;
    };
    // The lambda is called on the spot, so each case can return its pair directly and spec stays
    // const.
    const Spec spec = [role]() -> Spec {
        switch (role) {
        case TextRole::display: return {38, QFont::ExtraBold};
        case TextRole::brand: return {28, QFont::ExtraBold};
        case TextRole::headline: return {28, QFont::Bold};
        case TextRole::screenTitle: return {24, QFont::DemiBold};
        case TextRole::dialogTitle: return {22, QFont::Normal};
        case TextRole::title: return {20, QFont::Bold};
        case TextRole::cardTitle: return {18, QFont::DemiBold};
        case TextRole::bodyLarge: return {16, QFont::Normal};
        case TextRole::subtitle: return {15, QFont::Normal};
        case TextRole::body: return {14, QFont::Normal};
        case TextRole::bodyStrong: return {14, QFont::Bold};
        case TextRole::label: return {14, QFont::Medium};
        case TextRole::caption: return {13, QFont::Normal};
        case TextRole::captionStrong: return {13, QFont::DemiBold};
        case TextRole::small: return {12.5, QFont::Normal};
        case TextRole::hint: return {12, QFont::Normal};
        }
        // Reached when the value is no listed role; it equals the body style.
        return {14, QFont::Normal};
    }();
    // For TextRole::small, int(12.5) is 12 and differs from 12.5, so the size becomes 12.5 * 0.75
    // = 9.375 pt. Whole sizes are set in pixels.
    QFont f(QStringLiteral("Roboto"));
    // Fractional sizes (12.5 px) need the point size API; at 96 dpi 1 px = 0.75 pt.
    if (spec.px == int(spec.px)) f.setPixelSize(int(spec.px));
    else f.setPointSizeF(spec.px * 0.75);
    f.setWeight(spec.weight);
    return f;
}

// Works on its own copy, so the caller's colour is unchanged. An alpha already in the colour is
// replaced, not multiplied.
QColor AppTheme::withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Sets both roles because labels draw with WindowText while text fields use Text. Without a colour
// group, setColor writes the active, inactive and disabled groups alike, so a disabled widget's
// palette has this colour too.
void AppTheme::setTextColor(QWidget *widget, const QColor &color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

void AppTheme::setTextStyle(QWidget *widget, TextRole role, const QColor &color) {
    widget->setFont(font(role));
    // The default argument is an invalid QColor, which leaves the widget's current text colour
    // alone.
    if (color.isValid()) setTextColor(widget, color);
}

QString AppTheme::styleSheet() const {
    const ColorScheme &c = colors_;
    auto hex = [](const QColor &col) { return col.name(QColor::HexRgb); };
    // Only what the palette cannot say: borders, radii and the button kinds (a "kind" property
    // chooses filled, tonal, text or outlined buttons). Text colours come from the palette, so
    // a widget's own palette (AppTheme::setTextColor) is honoured. Every button shows a 2px
    // ring while it has the focus; borders and paddings add up to the same size in every state,
    // so the focus never moves the layout. The family is the application font's (apply()): a
    // rule for every widget would give each its own style to resolve when it is polished.
    return QStringLiteral(R"(
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox {
  background: %1; border: 1px solid %3; border-radius: 4px; padding: 8px 12px; color: %2;
  selection-background-color: %4; selection-color: %5;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus { border: 2px solid %4; }
QLineEdit:disabled, QPlainTextEdit:disabled { color: %6; border-color: %7; }
QLineEdit[invalid="true"] { border: 1px solid %8; }
QPushButton {
  border-radius: 4px; padding: 8px 18px; border: 1px solid %3; background: transparent; color: %4;
  font-weight: 500;
}
QPushButton:hover { background: %9; }
QPushButton:disabled { color: %6; border-color: %7; }
QPushButton:focus { border: 2px solid %4; padding: 7px 17px; }
QPushButton[kind="filled"] { background: %4; color: %5; border: 2px solid %4; padding: 6px 16px; }
QPushButton[kind="filled"]:hover { background: %10; border-color: %10; }
QPushButton[kind="filled"]:disabled { background: %7; color: %6; border-color: %7; }
QPushButton[kind="filled"]:focus { border-color: %2; }
QPushButton[kind="tonal"] { background: %14; color: %15; border: 2px solid %14; padding: 6px 14px; }
QPushButton[kind="tonal"]:hover { background: %7; border-color: %7; }
QPushButton[kind="tonal"]:disabled { background: %9; color: %6; border-color: %9; }
QPushButton[kind="tonal"]:focus { border-color: %2; }
QPushButton[kind="text"] { border: 2px solid transparent; padding: 6px 16px; }
QPushButton[kind="text"]:focus { border-color: %4; }
QToolButton[kind="outlinedIcon"] {
  border: 1px solid %3; border-radius: 16px; padding: 6px; background: transparent;
}
QToolButton[kind="outlinedIcon"]:hover { background: %9; }
QToolButton[kind="outlinedIcon"]:disabled { border-color: %7; }
QToolButton[kind="outlinedIcon"]:focus { border: 2px solid %4; padding: 5px; }
QToolButton[kind="plainIcon"] { border: none; border-radius: 16px; padding: 6px; background: transparent; }
QToolButton[kind="plainIcon"]:hover { background: %9; }
QToolButton[kind="plainIcon"]:focus { border: 2px solid %4; padding: 4px; }
QToolTip { color: %11; background: %12; border: none; padding: 4px 8px; }
QDialog { background: %13; }
QProgressBar { background: %16; border: none; border-radius: 2px; }
QProgressBar::chunk { background: %4; border-radius: 2px; }
)")
        .arg(hex(c.surfaceContainerLowest), hex(c.onSurface), hex(c.outline), hex(c.primary), hex(c.onPrimary),
             hex(c.outline), hex(c.outlineVariant), hex(c.error), hex(c.surfaceContainerHigh))
        .arg(hex(c.onPrimaryContainer), hex(c.onInverseSurface), hex(c.inverseSurface), hex(c.surfaceContainerHigh),
             hex(c.secondaryContainer), hex(c.onSecondaryContainer), hex(c.primaryContainer));
}

void AppTheme::apply(QApplication &app) const {
    platform::Icons::loadFonts();
    const ColorScheme &c = colors_;
    // Starting from the current palette keeps the values of roles that are not set below.
    QPalette p = app.palette();
    p.setColor(QPalette::Window, c.surface);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surfaceContainerLowest);
    p.setColor(QPalette::AlternateBase, c.surfaceContainerLow);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.primary);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::ToolTipBase, c.inverseSurface);
    p.setColor(QPalette::ToolTipText, c.onInverseSurface);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(QPalette::Link, c.primary);
    app.setPalette(p);
    // Same family, size and normal weight as TextRole::body, so widgets without a text style of
    // their own match it.
    QFont f(QStringLiteral("Roboto"));
    f.setPixelSize(14);
    app.setFont(f);
    // The sheet repeats palette choices, such as Base for field backgrounds and Highlight for
    // selections. Changing one of these roles above without the sheet leaves the two out of step.
    app.setStyleSheet(styleSheet());
    platform::Notices::setColors({c.inverseSurface, c.onErrorContainer, c.onInverseSurface});
}

}  // namespace veltra
