#pragma once

#include "core/database/wall_clock_zone.h"

#include <QDateTime>

#include <chrono>

namespace veltra {

// An instant with microsecond resolution: the "local date-time" values the exam rules compare
// (QDateTime stops at milliseconds, and the availability bounds are exact to the microsecond).
using DateTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

inline DateTime nowDateTime() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// In the school's zone (WallClockZone), as every wall-clock time the client shows or writes.
inline QDateTime toQDateTime(DateTime t) {
    const auto us = t.time_since_epoch().count();
    const qint64 ms = us >= 0 ? us / 1000 : (us - 999) / 1000;
    return WallClockZone::of(ms);
}

inline DateTime fromQDateTime(const QDateTime &t) {
    return DateTime(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

}  // namespace veltra
