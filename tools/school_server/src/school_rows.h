#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace school_server {

// Records of the nine tables, keyed by the client's table name; each value is a JSON
// array of objects whose members are named like the columns, in column order.
using SchoolRows = std::map<std::string, nlohmann::ordered_json, std::less<>>;

// A SchoolRows with an empty array for each of the nine tables.
SchoolRows emptySchool();

// The six audit columns every table ends with.
struct Audit {
    std::optional<long long> createdBy;
    std::optional<std::string> createdAt;
    std::optional<long long> updatedBy;
    std::optional<std::string> updatedAt;
    std::optional<long long> deletedBy;
    std::optional<std::string> deletedAt;
};

void appendAudit(nlohmann::ordered_json& row, const Audit& audit);

// Endpoint name -> response body {"data":[...]} as compact JSON text.
using EndpointBodies = std::map<std::string, std::string, std::less<>>;

EndpointBodies renderBodies(const SchoolRows& rows);

// Wraps a value so that an empty optional becomes JSON null.
template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace school_server
