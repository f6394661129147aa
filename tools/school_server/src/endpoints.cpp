/*
 * Searches the fixed endpoint table in order; the pointers returned refer to that constant array
 * and stay valid throughout.
 */
#include "endpoints.h"

namespace school_server {

const TableEndpoint* findByTable(std::string_view table) {
    for (const auto& e : kTableEndpoints)
        if (e.table == table) return &e;
    return nullptr;
}

const TableEndpoint* findByName(std::string_view name) {
    for (const auto& e : kTableEndpoints)
        if (e.name == name) return &e;
    return nullptr;
}

std::optional<std::string> resolveEndpointName(std::string_view text) {
    if (text == kSubmitEndpoint) return std::string(kSubmitEndpoint);
    // Matches are exact: school_years, api_school_year and its full path all give api_school_year.
    for (const auto& e : kTableEndpoints)
        if (text == e.name || text == e.table || text == e.path) return std::string(e.name);
    return std::nullopt;
}

}  // namespace school_server
