/*
 * Checks a password by hashing it again under the stored bcrypt hash with crypt_rn and comparing
 * the two strings.
 */
#include "core/services/bcrypt.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace veltra {

bool bcryptVerify(const QString &password, const QString &hash) {
    const QByteArray pw = password.toUtf8();
    const QByteArray h = hash.toLatin1();
    // bcrypt takes in no more than 72 bytes, so a longer password is refused, not cut.
    if (pw.size() > 72 || h.size() != 60) return false;
    if (!(h.startsWith("$2a$") || h.startsWith("$2b$") || h.startsWith("$2y$"))) return false;
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char *out = crypt_rn(pw.constData(), h.constData(), data.get(), sizeof(crypt_data));
    return out && out[0] != '*' && std::strcmp(out, h.constData()) == 0;
}

}  // namespace veltra
