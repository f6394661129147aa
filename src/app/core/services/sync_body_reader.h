#pragma once

#include "core/services/database_sync_table.h"
#include "core/services/sync_rows.h"

#include <QByteArray>

namespace veltra {

// Limits of one table's body, beyond the size limit of every answer (api::kMaxBodyBytes). The
// body's outermost array or object is level 1.
//
// The generated school's answers are 3 levels deep (body, list, record) with flat column values;
// 64 leaves room for structured column values and keeps the reading of nested text shallow.
inline constexpr int kMaxJsonDepth = 64;
// 500 times the widest record of the generated school (exams, 20 members).
inline constexpr int kMaxJsonMembers = 10000;

// Reads one table's body (UTF-8 JSON) into compact rows in one pass, in time linear in the body,
// without building the document. The body is an array of record objects, or an object whose
// member "data" is one (the last "data" counts). A record keeps the table's columns (other members
// are dropped, absent ones are NULL): true/false become 1/0, arrays and objects their compact JSON
// text, numbers and texts stay as they are. The id must be one SQLite stores as a whole number
// (reading::storedAsInteger); it is kept as that number. For the exams table the three teacher
// passwords become entries of `hashes`.
//
// Throws DatabaseSyncException for a body that is not JSON, not of that shape, or beyond a limit
// above; the message names the table (and the limit) and quotes nothing of the body.
SyncRows readSyncRecords(QByteArray body, const DatabaseSyncTable &table, PasswordHashes *hashes);

}  // namespace veltra
