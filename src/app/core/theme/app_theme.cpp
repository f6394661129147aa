#include "core/theme/app_theme.h"

#include "platform/icons.h"

#include <QApplication>
#include <QPalette>

namespace veltra {

AppTheme AppTheme::light() { return AppTheme(); }

QString AppTheme::styleSheet() const {
    const ColorScheme &c = colors_;
    auto hex = [](const QColor &col) { return col.name(QColor::HexRgb); };
    // Outlined fields and buttons with corner radius 4; objectName/property selectors give the
    // filled, outlined and text button kinds.
    return QStringLiteral(R"(
QWidget { font-family: "Roboto"; color: %2; }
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
QPushButton[kind="filled"] { background: %4; color: %5; border: none; }
QPushButton[kind="filled"]:hover { background: %10; }
QPushButton[kind="filled"]:disabled { background: %7; color: %6; }
QPushButton[kind="text"] { border: none; }
QToolButton[kind="outlinedIcon"] {
  border: 1px solid %3; border-radius: 16px; padding: 6px; background: transparent;
}
QToolButton[kind="outlinedIcon"]:hover { background: %9; }
QToolButton[kind="outlinedIcon"]:disabled { border-color: %7; }
QToolTip { color: %11; background: %12; border: none; padding: 4px 8px; }
QDialog { background: %13; }
)")
        .arg(hex(c.surfaceContainerLowest), hex(c.onSurface), hex(c.outline), hex(c.primary), hex(c.onPrimary),
             hex(c.outline), hex(c.outlineVariant),
             hex(c.error), hex(c.surfaceContainerHigh))
        .arg(hex(c.onPrimaryContainer), hex(c.onInverseSurface), hex(c.inverseSurface), hex(c.surfaceContainerHigh));
}

void AppTheme::apply(QApplication &app) const {
    platform::Icons::loadFonts();
    const ColorScheme &c = colors_;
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
    QFont f(QStringLiteral("Roboto"));
    f.setPixelSize(14);
    app.setFont(f);
    app.setStyleSheet(styleSheet());
}

}  // namespace veltra
