#pragma once

#include <QString>

namespace veltra {

// True when password matches a bcrypt hash of revision 2, 2a, 2b or 2y. Any other form, a
// malformed hash or a password holding a NUL character does not match.
bool bcryptVerify(const QString &password, const QString &hash);

// A new "$2b$" hash with a random salt. Throws std::runtime_error when hashing fails.
QString bcryptHash(const QString &password, int cost = 10);

}  // namespace veltra
