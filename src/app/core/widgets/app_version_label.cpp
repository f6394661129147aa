/*
 * Shows the version on one line, shortened to the label's width. Each resize cuts fullText_ afresh
 * rather than the text on display, so widening the label brings the missing part back.
 */
#include "core/widgets/app_version_label.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"

#include <QFontMetrics>

namespace veltra {

AppVersionLabel::AppVersionLabel(Background background, QWidget *parent)
    : QLabel(parent), fullText_(QStringLiteral("Version ") + AppConfig::appVersion()) {
    setObjectName(QStringLiteral("appVersionLabel"));
    const AppTheme &theme = AppTheme::light();
    QFont f = AppTheme::font(TextRole::body);
    f.setPointSizeF(12.5);
    f.setBold(true);
    setFont(f);
    AppTheme::setTextColor(this, background == Background::primary
                                     ? AppTheme::withAlpha(theme.colors().onPrimary, 0.72)
                                     : theme.mutedOnSurface());
    setAccessibleName(fullText_);
    setText(fullText_);
}

// With no minimum width a layout can make the label narrower than its text, which is when eliding
// takes effect.
QSize AppVersionLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void AppVersionLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    updateElided();
}

void AppVersionLabel::updateElided() {
    const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideRight, width());
    // Unchanged text ends here, so a setText() that leads to another resize does not go round
    // again.
    if (shown == text()) return;
    setText(shown);
    // The whole text on hover only when it is cut.
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace veltra
