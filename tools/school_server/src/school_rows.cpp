/*
 * Creates empty tables, completes rows with audit columns and renders each table as the JSON text
 * of its endpoint.
 */
#include "school_rows.h"

#include "endpoints.h"

namespace school_server {

SchoolRows emptySchool() {
    SchoolRows rows;
    for (const auto& e : kTableEndpoints) rows.emplace(std::string(e.table), nlohmann::ordered_json::array());
    return rows;
}

void appendAudit(nlohmann::ordered_json& row, const Audit& audit) {
    // All six members are written even when null. The JSON type keeps insertion order, so the
    // order of these lines is the column order.
    row["created_by"] = orNull(audit.createdBy);
    row["created_at"] = orNull(audit.createdAt);
    row["updated_by"] = orNull(audit.updatedBy);
    row["updated_at"] = orNull(audit.updatedAt);
    row["deleted_by"] = orNull(audit.deletedBy);
    row["deleted_at"] = orNull(audit.deletedAt);
}

EndpointBodies renderBodies(const SchoolRows& rows) {
    EndpointBodies bodies;
    for (const auto& e : kTableEndpoints) {
        nlohmann::ordered_json body;
        const auto it = rows.find(e.table);
        // A table absent from rows still gets an empty array.
        body["data"] = it != rows.end() ? it->second : nlohmann::ordered_json::array();
        bodies.emplace(std::string(e.name), body.dump());
    }
    return bodies;
}

}  // namespace school_server
