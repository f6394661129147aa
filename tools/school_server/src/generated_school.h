#pragma once

#include <ctime>
#include <string_view>

#include "school_rows.h"

namespace school_server {

// Every generated account signs in with this password. Hashing thousands of cost-10
// passwords would take minutes, so all accounts share one hash of it (fixed salt).
inline constexpr std::string_view kGeneratedPassword = "password";

// Row counts at scale 1; each count is multiplied by the scale factor.
struct GeneratedSize {
    long long users = 5000;        // one student per account
    long long classLists = 300;
    long long enrolmentsPerStudent = 8;
    long long exams = 2000;
    long long itemsPerExam = 20;
};

GeneratedSize generatedSize(double scale);

// A large school for benchmarks, the same for a given day and scale: rows come from a
// fixed seed; only the exam schedules move with the local day of now.
SchoolRows buildGeneratedSchool(std::time_t now, double scale);

}  // namespace school_server
