/*
 * Sets up a chip with a fixed look for header pills. The style and the fallback colours go to the
 * base constructor, and the tooltip follows once the base exists.
 */
#include "core/widgets/status_pill.h"

namespace veltra {

namespace {
Chip::Style pillStyle() {
    Chip::Style s;
    s.textRole = TextRole::bodyStrong;
    s.radius = Radii::full;
    s.iconSize = 18;
    s.padding = QMargins(10, 6, 12, 6);
    s.bordered = true;
    s.toolTipWhenCut = false;
    return s;
}

Tone neutralTone() {
    const ColorScheme &c = AppTheme::light().colors();
    return {c.surfaceContainerLow, c.onSurfaceVariant, c.outlineVariant};
}
}  // namespace

StatusPill::StatusPill(const QString &iconName, const QString &text, const QString &tooltip, QWidget *parent,
                       std::optional<Tone> tone)
    : Chip(text, tone.value_or(neutralTone()), parent, iconName, pillStyle()) {
    setPillToolTip(tooltip);
}

// Keeps the tooltip and the accessible description equal; calling setToolTip() directly would
// change only one of them.
void StatusPill::setPillToolTip(const QString &tooltip) {
    setToolTip(tooltip);
    setAccessibleDescription(tooltip);
}

}  // namespace veltra
