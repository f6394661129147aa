#pragma once

#include "core/widgets/chip.h"

#include <optional>

namespace veltra {

// A status pill of a header: icon and one bold line in a small bordered, rounded box, with a
// tooltip that says what the pill is about. Without a tone it takes the neutral colours.
//
//   auto *answered = new StatusPill(QStringLiteral("edit_note"), QStringLiteral("3/10"),
//                                   QStringLiteral("Answered questions"), parent);
//   auto *locked = new StatusPill(QStringLiteral("lock"), QStringLiteral("Submit Only"),
//                                 QStringLiteral("Answer entry and time extension are locked"), parent,
//                                 theme.tone(ToneRole::error));
class StatusPill : public Chip {
    Q_OBJECT
public:
    StatusPill(const QString &iconName, const QString &text, const QString &tooltip, QWidget *parent = nullptr,
               std::optional<Tone> tone = std::nullopt);

    // The tooltip says what the pill is; the accessible description carries it too.
    void setPillToolTip(const QString &tooltip);
};

}  // namespace veltra
