#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace veltra {

using Microseconds = std::chrono::microseconds;

// Wall-clock text of the school's zone (WallClockZone) "YYYY-MM-DDTHH:MM:SS.mmm", plus three
// more digits when the microseconds are not zero, no zone. Text order is time order, so every
// writer uses this.
QString localTimestamp(std::chrono::system_clock::time_point moment);
QString localTimestamp(const QDateTime &moment);
QString localTimestampNow();

}  // namespace veltra
