#include "platform/updates/minisign_signature.h"

#include <QByteArrayList>

#include <optional>

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace veltra::platform {

namespace {

// The layout of minisign's files, as its author specifies it.
constexpr char keyAlgorithm[] = "Ed";
constexpr char plainAlgorithm[] = "Ed";    // signature over the bytes themselves
constexpr char hashedAlgorithm[] = "ED";   // signature over their BLAKE2b-512 digest
constexpr std::size_t algorithmBytes = 2;
constexpr std::size_t keyIdBytes = 8;
constexpr std::size_t publicKeyBytes = algorithmBytes + keyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t signatureBytes = algorithmBytes + keyIdBytes + crypto_sign_BYTES;
constexpr char untrustedPrefix[] = "untrusted comment: ";
constexpr char trustedPrefix[] = "trusted comment: ";

void ensureSodium() {
    // Safe to call from any thread, any number of times.
    if (sodium_init() < 0) throw UpdateError("The signature library could not be initialised");
}

std::optional<QByteArray> decodeBase64(const QByteArray &text) {
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

QByteArray withoutLineEnd(QByteArray line) {
    while (line.endsWith('\r') || line.endsWith('\n')) line.chop(1);
    return line;
}

QString keyIdOf(const std::uint8_t *id) {
    // As minisign prints it (a little-endian number, no leading zeros), so IT finds the same id
    // in the comment of the school's .pub file.
    quint64 number = 0;
    for (std::size_t i = keyIdBytes; i-- > 0;) number = (number << 8) | id[i];
    return QString::number(number, 16).toUpper();
}

}  // namespace

MinisignKey MinisignKey::fromBase64(const QString &line) {
    const auto bytes = decodeBase64(line.toLatin1());
    if (!bytes || std::size_t(bytes->size()) != publicKeyBytes)
        throw SignatureError("UPDATE_FEED_PUBLIC_KEY is not a minisign public key (the base64 line of a key made "
                             "with minisign -G)");
    if (std::memcmp(bytes->constData(), keyAlgorithm, algorithmBytes) != 0)
        throw SignatureError("UPDATE_FEED_PUBLIC_KEY is not a minisign Ed25519 public key");
    MinisignKey key;
    const auto *raw = reinterpret_cast<const std::uint8_t *>(bytes->constData()) + algorithmBytes;
    std::copy_n(raw, keyIdBytes, key.keyId_.begin());
    std::copy_n(raw + keyIdBytes, crypto_sign_PUBLICKEYBYTES, key.key_.begin());
    return key;
}

QString MinisignKey::keyIdText() const { return keyIdOf(keyId_.data()); }

QString MinisignKey::verify(const QByteArray &message, const QByteArray &signatureFile) const {
    ensureSodium();
    const QByteArrayList lines = signatureFile.split('\n');
    if (lines.size() < 4) throw SignatureError("The signature file is malformed: it has fewer than four lines");
    if (!lines[0].startsWith(untrustedPrefix))
        throw SignatureError("The signature file is malformed: its first line is not an untrusted comment");
    const auto signature = decodeBase64(lines[1]);
    if (!signature || std::size_t(signature->size()) != signatureBytes)
        throw SignatureError("The signature file is malformed: its second line is not a minisign signature");
    const QByteArray trustedLine = withoutLineEnd(lines[2]);
    if (!trustedLine.startsWith(trustedPrefix))
        throw SignatureError("The signature file is malformed: its third line is not a trusted comment");
    const auto globalSignature = decodeBase64(lines[3]);
    if (!globalSignature || std::size_t(globalSignature->size()) != crypto_sign_BYTES)
        throw SignatureError("The signature file is malformed: its fourth line is not the trusted comment's signature");

    const auto *sig = reinterpret_cast<const unsigned char *>(signature->constData());
    const bool hashed = std::memcmp(sig, hashedAlgorithm, algorithmBytes) == 0;
    if (!hashed && std::memcmp(sig, plainAlgorithm, algorithmBytes) != 0)
        throw SignatureError("The signature file uses an unknown signature algorithm");
    const unsigned char *id = sig + algorithmBytes;
    if (std::memcmp(id, keyId_.data(), keyIdBytes) != 0)
        throw SignatureError(QStringLiteral("The feed was signed with another key (key id %1, expected %2)")
                                 .arg(keyIdOf(id), keyIdText()));
    const unsigned char *ed25519 = id + keyIdBytes;

    const auto *data = reinterpret_cast<const unsigned char *>(message.constData());
    int verified = -1;
    if (hashed) {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, data, std::size_t(message.size()), nullptr, 0);
        verified = crypto_sign_verify_detached(ed25519, digest, sizeof digest, key_.data());
    } else {
        verified = crypto_sign_verify_detached(ed25519, data, std::size_t(message.size()), key_.data());
    }
    if (verified != 0) throw SignatureError("The signature does not match the downloaded file (changed after signing)");

    // The trusted comment is vouched for by the global signature over the signature and the comment.
    const QByteArray comment = trustedLine.mid(int(std::strlen(trustedPrefix)));
    QByteArray signedComment(reinterpret_cast<const char *>(ed25519), crypto_sign_BYTES);
    signedComment += comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(globalSignature->constData()),
                                    reinterpret_cast<const unsigned char *>(signedComment.constData()),
                                    std::size_t(signedComment.size()), key_.data()) != 0)
        throw SignatureError("The signature file's trusted comment was changed after signing");
    return QString::fromUtf8(comment);
}

}  // namespace veltra::platform
