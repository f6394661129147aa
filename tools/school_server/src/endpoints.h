#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace school_server {

// One downloadable table: the client's local table, the short endpoint name used
// on the command line and for data-dir file names, and the path it is served at.
struct TableEndpoint {
    std::string_view table;
    std::string_view name;
    std::string_view path;
};

// In the order the client fetches them.
inline constexpr std::array<TableEndpoint, 9> kTableEndpoints{{
    {"users", "api_users", "/apis/api_users/get_all"},
    {"students", "api_students", "/apis/api_students/get_all"},
    {"class_list_students", "api_class_list_students", "/apis/api_class_list_students/get_all"},
    {"class_list", "api_class_list", "/apis/api_class_list/get_all"},
    {"exams", "api_exams", "/apis/api_exams/get_all"},
    {"exam_items", "api_exam_items", "/apis/api_exam_items/get_all"},
    {"school_periods", "api_school_periods", "/apis/api_school_periods/get_all"},
    // The server names this one in the singular.
    {"school_years", "api_school_year", "/apis/api_school_year/get_all"},
    {"student_credentials", "api_student_credentials", "/apis/api_student_credentials/get_all"},
}};

// Endpoint name of the submission POST, whatever path it is served at.
inline constexpr std::string_view kSubmitEndpoint = "submit";
// The files served with --updates-dir, for --stall and --trickle only.
inline constexpr std::string_view kUpdatesEndpoint = "updates";

inline constexpr std::string_view kDefaultSubmissionPath = "/apis/api_exam_responses/add";

// Resolves what a user typed on the command line (endpoint name, table name, path
// or "submit") to an endpoint name; nullopt when it names nothing we serve.
std::optional<std::string> resolveEndpointName(std::string_view text);

const TableEndpoint* findByTable(std::string_view table);
const TableEndpoint* findByName(std::string_view name);

}  // namespace school_server
