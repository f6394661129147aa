#include "core/widgets/app_version_label.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"

#include <QFontMetrics>

namespace veltra {

AppVersionLabel::AppVersionLabel(bool onPrimaryBackground, QWidget *parent)
    : QLabel(parent), fullText_(QStringLiteral("Version ") + AppConfig::appVersion()) {
    setObjectName(QStringLiteral("appVersionLabel"));
    const auto theme = AppTheme::light();
    QColor color = onPrimaryBackground ? theme.colors().onPrimary : theme.mutedOnSurface();
    if (onPrimaryBackground) color.setAlphaF(0.72);
    QFont f = font();
    f.setPointSizeF(12.5);
    f.setBold(true);
    setFont(f);
    setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4); font-size: 12.5pt; font-weight: bold;")
                      .arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF()));
    setToolTip(fullText_);
    setText(fullText_);
}

QSize AppVersionLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void AppVersionLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    updateElided();
}

void AppVersionLabel::updateElided() {
    const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideRight, width());
    if (shown != text()) setText(shown);
}

}  // namespace veltra
