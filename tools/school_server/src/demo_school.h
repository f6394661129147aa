#pragma once

#include <ctime>
#include <string_view>
#include <vector>

#include "school_rows.h"

namespace school_server {

// A sign-in account of the demo school with its plain password (listed in the README).
struct DemoAccount {
    std::string_view username;
    std::string_view password;
    bool active;
    bool hasStudent;
};

const std::vector<DemoAccount>& demoAccounts();

// Ids of the demo exams, named for the situation each one shows.
namespace demo_exam {
inline constexpr long long kAvailableTimed = 11;
inline constexpr long long kAvailableUntimed = 12;
inline constexpr long long kUpcoming = 13;
inline constexpr long long kEnded = 14;
inline constexpr long long kServerClosed = 15;
inline constexpr long long kWithExtension = 16;
inline constexpr long long kNoItems = 17;
inline constexpr long long kDeleted = 18;
}  // namespace demo_exam

// The demo school. Exam schedules are placed relative to the local day of now; account
// passwords are hashed with fresh salts, so hashes differ from run to run.
SchoolRows buildDemoSchool(std::time_t now);

}  // namespace school_server
