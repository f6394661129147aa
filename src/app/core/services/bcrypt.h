#pragma once

#include <QString>

namespace veltra {

// Temporary stand-in until the shared bcrypt helper lands on main.
bool bcryptVerify(const QString &password, const QString &hash);

}  // namespace veltra
