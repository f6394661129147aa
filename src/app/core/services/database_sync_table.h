#pragma once

#include <QString>
#include <QStringList>

namespace veltra {

// One server table copied into the local mirror table of the same shape.
struct DatabaseSyncTable {
    QString tableName;
    QString endpoint;
    // id, the table's own columns, then the six audit columns; other server members are dropped.
    QStringList columns;
    // Whether local rows the server no longer returns get deleted_at set.
    bool markMissingAsDeleted = false;
};

}  // namespace veltra
