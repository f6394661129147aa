#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace school_server {

// "YYYY-MM-DD HH:MM:SS" in local wall-clock time, the form the school's database
// exports and the client reads as local time.
std::string localDateTimeText(std::time_t t);

// Local midnight of the day that contains t.
std::time_t localMidnight(std::time_t t);

// The local time hour:minute on the day dayOffset days after the day of t.
// Calendar arithmetic (not +86400 s) so that daylight-saving changes do not shift it.
std::time_t localDayAt(std::time_t t, int dayOffset, int hour, int minute = 0);

// ISO 8601 local time with milliseconds, for the submissions log.
std::string localIsoTimestampMillis(std::chrono::system_clock::time_point tp);

// An HTTP date, "Sun, 06 Nov 1994 08:49:37 GMT" (RFC 9110 IMF-fixdate).
std::string httpDate(std::chrono::system_clock::time_point tp);

// Year of the school year that is running at t (school years begin in August).
int currentSchoolYearStart(std::time_t t);

}  // namespace school_server
