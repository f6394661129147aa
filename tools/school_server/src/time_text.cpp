#include "time_text.h"

#include <cstdio>

namespace school_server {

namespace {

std::tm toLocal(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::string localDateTimeText(std::time_t t) {
    const std::tm tm = toLocal(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::time_t localDayAt(std::time_t t, int dayOffset, int hour, int minute) {
    std::tm tm = toLocal(t);
    // mktime normalises the day, so 31 January plus 1 becomes day 32 and comes out as 1 February.
    tm.tm_mday += dayOffset;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    // -1 makes mktime decide daylight saving for the target day instead of reusing the flag from
    // t.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::time_t localMidnight(std::time_t t) { return localDayAt(t, 0, 0, 0); }

std::string localIsoTimestampMillis(std::chrono::system_clock::time_point tp) {
    using namespace std::chrono;
    const std::time_t t = system_clock::to_time_t(tp);
    const auto millis = duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000;
    const std::tm tm = toLocal(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(millis < 0 ? millis + 1000 : millis));
    return buf;
}

std::string httpDate(std::chrono::system_clock::time_point tp) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

int currentSchoolYearStart(std::time_t t) {
    const std::tm tm = toLocal(t);
    const int year = tm.tm_year + 1900;
    // tm_mon counts from 0: July 2026 is 6 and gives 2025, August is 7 and gives 2026.
    return tm.tm_mon >= 7 ? year : year - 1;
}

}  // namespace school_server
