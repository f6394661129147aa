#include "core/services/bcrypt.h"

#include <crypt.h>

#include <QByteArray>

#include <memory>
#include <stdexcept>

namespace veltra {
namespace {

// Prefix length of "$2x$NN$" plus the 22 salt characters, and the 31 checksum characters.
constexpr int kSaltChars = 22;
constexpr int kChecksumChars = 31;
constexpr int kKeyBytes = 72;

QByteArray cryptWith(const QByteArray &phrase, const QByteArray &setting) {
    // crypt_data is 32 KB: too large for the stacks of worker threads.
    auto data = std::make_unique<crypt_data>();
    const char *out = crypt_rn(phrase.constData(), setting.constData(), data.get(), sizeof(crypt_data));
    if (out == nullptr || out[0] == '*') return {};
    return QByteArray(out);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool isCostText(const QByteArray &text) {
    return text.size() == 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
}

}  // namespace

bool bcryptVerify(const QString &password, const QString &hash) {
    const QByteArray phrase = password.toUtf8();
    if (phrase.contains('\0')) return false;
    const QByteArray stored = hash.toLatin1();
    if (hash.size() != stored.size()) return false;

    if (stored.startsWith("$2a$") || stored.startsWith("$2b$") || stored.startsWith("$2y$")) {
        if (stored.size() != 7 + kSaltChars + kChecksumChars || stored[6] != '$' ||
            !isCostText(stored.mid(4, 2)))
            return false;
        return constantTimeEquals(cryptWith(phrase, stored), stored);
    }
    if (stored.startsWith("$2$")) {
        // Revision 2 feeds the key to the cipher without its NUL terminator, so the key stream
        // is the password repeated; 2b over the first 72 bytes of that stream is the same cipher.
        if (stored.size() != 6 + kSaltChars + kChecksumChars || stored[5] != '$' ||
            !isCostText(stored.mid(3, 2)))
            return false;
        QByteArray key;
        if (!phrase.isEmpty()) {
            key.reserve(kKeyBytes);
            while (key.size() < kKeyBytes) key.append(phrase);
            key.truncate(kKeyBytes);
        }
        const QByteArray computed = cryptWith(key, QByteArrayLiteral("$2b$") + stored.mid(3));
        if (computed.size() != 7 + kSaltChars + kChecksumChars) return false;
        return constantTimeEquals(computed.mid(4), stored.mid(3));
    }
    return false;
}

QString bcryptHash(const QString &password, int cost) {
    const QByteArray phrase = password.toUtf8();
    if (phrase.contains('\0')) throw std::runtime_error("bcrypt cannot hash a password holding NUL");
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, setting, sizeof setting) ==
        nullptr)
        throw std::runtime_error("bcrypt salt generation failed");
    const QByteArray out = cryptWith(phrase, QByteArray(setting));
    if (out.isEmpty()) throw std::runtime_error("bcrypt hashing failed");
    return QString::fromLatin1(out);
}

}  // namespace veltra
