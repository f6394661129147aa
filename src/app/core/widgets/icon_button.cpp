/*
 * Wraps a tool button around one icon and leaves the switch between icon and busy display to a
 * ButtonBusyIndicator. Icon changes go to that indicator as its idle icon.
 */
#include "core/widgets/icon_button.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "platform/icons.h"

#include <QEvent>

namespace veltra {

IconButton::IconButton(const QString &iconName, const QString &tooltip, QWidget *parent, Kind kind, QColor color,
                       int iconSize)
    : QToolButton(parent), color_(color.isValid() ? std::move(color) : AppTheme::light().colors().primary) {
    setProperty("kind", kind == Kind::outlined ? QStringLiteral("outlinedIcon") : QStringLiteral("plainIcon"));
    setIconSize(QSize(iconSize, iconSize));
    setCursor(Qt::PointingHandCursor);
    // Has to exist before setIconName, which hands the icon to it. It is given two pixels less
    // than the icon, 20 for the default 22.
    busy_ = new ButtonBusyIndicator(this, color_, iconSize - 2);
    setIconName(iconName);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void IconButton::setIconName(const QString &iconName) {
    iconName_ = iconName;
    busy_->setIdleIcon(platform::Icons::icon(iconName, color_));
}

void IconButton::setBusy(bool busy) { busy_->setBusy(busy); }

bool IconButton::isBusy() const { return busy_->isBusy(); }

bool IconButton::event(QEvent *event) {
    // Qt sends this event from setToolTip, so later tooltip changes reach the accessible name
    // without a setter of their own.
    if (event->type() == QEvent::ToolTipChange) setAccessibleName(toolTip());
    return QToolButton::event(event);
}

}  // namespace veltra
