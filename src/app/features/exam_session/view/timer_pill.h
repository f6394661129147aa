#pragma once

#include "core/theme/app_theme.h"
#include "core/widgets/chip.h"
#include "features/exam_session/view/countdown.h"

#include <QString>

#include <optional>

namespace veltra {

// "Not timed" without a countdown, "00:00" at or below zero, otherwise minutes and seconds
// (09:05), with hours in front once there are any (1:02:03, 26:00:00).
QString formatRemaining(std::optional<Duration> remaining);

// How the countdown box looks for the time left.
struct TimerPillTone {
    QString tooltip;
    QString icon;
    Tone tone;

    static TimerPillTone fromValues(std::optional<Duration> remaining, bool expired);
};

// The countdown box of the header: an icon and the remaining time in large heavy type. Only
// this box repaints on a tick.
class TimerPill : public Chip {
    Q_OBJECT
public:
    explicit TimerPill(QWidget *parent = nullptr);
    void setValues(std::optional<Duration> remaining, bool expired);
};

}  // namespace veltra
