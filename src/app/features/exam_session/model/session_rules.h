#pragma once

#include "core/database/date_time.h"
#include "features/exam_session/model/exam_session_model.h"

#include <chrono>
#include <optional>

namespace veltra {

using Duration = std::chrono::microseconds;

// The rules of a running attempt that the screen's parts share: the window-switch limit, the
// countdown's thresholds, the deadline and the minutes used.
namespace session_rules {

// The first window switch warns; the switch that reaches the limit submits, and from then on
// only submitting is left (Submit Only).
inline constexpr int windowSwitchLimit = 2;
inline constexpr bool windowSwitchLimitReached(int windowSwitches) { return windowSwitches >= windowSwitchLimit; }

// At or below this much time left the student is warned once and the countdown turns to its
// warning tone; at or below lastMinutes to its error tone.
inline constexpr Duration warningTimeLeft = std::chrono::minutes(15);
inline constexpr Duration lastMinutes = std::chrono::minutes(5);

// The attempt's stored minutes used, as a count the countdown works with.
int storedMinutesUsed(const ExamSessionModel &session);
// None: the exam is untimed on this screen.
std::optional<DateTime> deadlineFor(const ExamSessionModel &session);
// The minutes of the attempt used by t: started minutes, counted from the extension, the reopening
// or the start.
int minutesUsedFor(const ExamSessionModel &session, DateTime t);

}  // namespace session_rules

}  // namespace veltra
