#pragma once

#include <QDateTime>

#include <chrono>

namespace veltra {

// An instant with microsecond resolution: the "local date-time" values the exam rules compare
// (QDateTime stops at milliseconds, and the availability bounds are exact to the microsecond).
using DateTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

inline DateTime nowDateTime() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

inline QDateTime toQDateTime(DateTime t) {
    const auto us = t.time_since_epoch().count();
    const qint64 ms = us >= 0 ? us / 1000 : (us - 999) / 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

inline DateTime fromQDateTime(const QDateTime &t) {
    return DateTime(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

}  // namespace veltra
