#pragma once

#include <QString>

#include <sqlite3.h>

namespace veltra::test {

// The first column of the first row that sql finds in a database file a client left behind,
// read without changing the file; empty when there is no such row or no readable file.
inline QString firstValueIn(const QString &file, const QString &sql) {
    sqlite3 *db = nullptr;
    QString value;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

}  // namespace veltra::test
