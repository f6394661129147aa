#pragma once

#include "core/database/local_database.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

namespace veltra {

// The database file cannot be used as it is: missing, unreadable, not SQLite, or without the
// client's tables. The message is one line that names the file.
class ExistingDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class DatabaseAccess { readOnly, readWrite };

// Opens the client's database file as it is, for the IT commands: never created, carried over,
// upgraded or tightened (the client does all that at its own start). Throws
// ExistingDatabaseError.
QCoro::Task<std::shared_ptr<LocalDatabase>> openExistingDatabase(QString path, DatabaseAccess access);

}  // namespace veltra
