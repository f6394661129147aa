/*
 * Gives a push button the look of its kind and a busy state. The kind is published as a dynamic
 * property and also picks the icon's tint. Icons are not set on the button directly: they go
 * through a ButtonBusyIndicator, which decides whether the icon or its spinner is showing.
 */
#include "core/widgets/app_button.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "platform/icons.h"

namespace veltra {

namespace {
QString kindName(ButtonKind kind) {
    switch (kind) {
    case ButtonKind::filled: return QStringLiteral("filled");
    case ButtonKind::tonal: return QStringLiteral("tonal");
    case ButtonKind::text: return QStringLiteral("text");
    case ButtonKind::outlined: break;
    }
    return QStringLiteral("outlined");
}

QColor iconColor(ButtonKind kind) {
    const ColorScheme &c = AppTheme::light().colors();
    switch (kind) {
    case ButtonKind::filled: return c.onPrimary;
    case ButtonKind::tonal: return c.onSecondaryContainer;
    case ButtonKind::outlined:
    case ButtonKind::text: break;
    }
    return c.primary;
}
}  // namespace

AppButton::AppButton(ButtonKind kind, const QString &iconName, const QString &text, QWidget *parent)
    : QPushButton(text, parent), kind_(kind) {
    setProperty("kind", kindName(kind));
    setCursor(Qt::PointingHandCursor);
    // A busy button is disabled; its spinner is drawn in the disabled text colour.
    busy_ = new ButtonBusyIndicator(this, AppTheme::light().colors().onSurfaceVariant, 18);
    // Comes after busy_ is created, because setIconName() dereferences it.
    setIconName(iconName);
}

void AppButton::setIconName(const QString &iconName) {
    iconName_ = iconName;
    // An empty name gives a null icon without a lookup. During a busy spell the new icon is only
    // stored and appears once the spinner stops.
    busy_->setIdleIcon(iconName.isEmpty() ? QIcon() : platform::Icons::icon(iconName, iconColor(kind_)));
}

void AppButton::setBusy(bool busy) { busy_->setBusy(busy); }

bool AppButton::isBusy() const { return busy_->isBusy(); }

}  // namespace veltra
