/*
 * Turns the remaining time into the pill's text, icon, colours and tooltip. setValues takes the
 * text from formatRemaining and the look from TimerPillTone::fromValues, and the expired flag
 * overrides the remaining time in both.
 */
#include "features/exam_session/view/timer_pill.h"

namespace veltra {

// Hours appear only when there are any, and without a leading zero: 3725 seconds give "1:02:05",
// 125 give "02:05". Fractions of a second are dropped, so the last part of a second already shows
// "00:00".
QString formatRemaining(std::optional<Duration> remaining) {
    if (!remaining) return QStringLiteral("Not timed");
    if (*remaining <= Duration::zero()) return QStringLiteral("00:00");
    const qint64 s = std::chrono::duration_cast<std::chrono::seconds>(*remaining).count();
    const qint64 hours = s / 3600;
    const auto twoDigits = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString minutesSeconds = twoDigits((s % 3600) / 60) + u':' + twoDigits(s % 60);
    return hours == 0 ? minutesSeconds : QString::number(hours) + u':' + minutesSeconds;
}

// The order of the tests matters: expired comes before the untimed case, and the limits go from
// the longer to the shorter. A time equal to a limit falls into the more urgent step.
TimerPillTone TimerPillTone::fromValues(std::optional<Duration> remaining, bool expired) {
    const AppTheme &theme = AppTheme::light();
    const ColorScheme &c = theme.colors();
    if (expired)
        return {QStringLiteral("Time has ended. Answer entry is locked."), QStringLiteral("timer_off"),
                theme.tone(ToneRole::error)};
    if (!remaining)
        return {QStringLiteral("Untimed exam"), QStringLiteral("all_inclusive"),
                {c.surfaceContainerLow, c.onSurfaceVariant, c.outlineVariant}};
    if (*remaining > session_rules::warningTimeLeft)
        return {QStringLiteral("Time remaining"), QStringLiteral("schedule"), theme.tone(ToneRole::primary)};
    if (*remaining > session_rules::lastMinutes)
        return {QStringLiteral("15 minutes or less remaining"), QStringLiteral("warning"),
                theme.tone(ToneRole::tertiary)};
    return {QStringLiteral("5 minutes or less remaining"), QStringLiteral("priority_high"), theme.tone(ToneRole::error)};
}

namespace {
ChipStyle timerStyle() {
    ChipStyle s;
    s.textRole = TextRole::title;
    s.radius = Radii::full;
    s.iconSize = 22;
    s.padding = QMargins(12, 5, 16, 5);
    s.bordered = true;
    s.toolTipWhenCut = false;
    return s;
}
}  // namespace

TimerPill::TimerPill(QWidget *parent) : Chip(QString(), Tone(), parent, QString(), timerStyle()) {
    // Starts as untimed, so the pill has a valid look before the first real values arrive.
    setValues(std::nullopt, false);
}

void TimerPill::setValues(std::optional<Duration> remaining, bool expired) {
    const TimerPillTone look = TimerPillTone::fromValues(remaining, expired);
    // An expired session shows "00:00" even when remaining is absent, where formatRemaining would
    // say "Not timed".
    setText(expired ? QStringLiteral("00:00") : formatRemaining(remaining));
    setIconName(look.icon);
    setTone(look.tone);
    // The countdown calls this again and again; the tooltip and description are set only when the
    // step changes, not on each tick.
    if (toolTip() != look.tooltip) {
        setToolTip(look.tooltip);
        setAccessibleDescription(look.tooltip);
    }
}

}  // namespace veltra
