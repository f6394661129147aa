#pragma once

#include "platform/updates/update_framework.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace veltra::platform {

// A signature that does not vouch for the bytes it came with: missing, malformed, made with
// another key, or over other bytes. The text says which.
class SignatureError : public UpdateError {
public:
    using UpdateError::UpdateError;
};

// A minisign public key (the base64 line of a key file made with `minisign -G`), and the check
// of a minisign signature file against it, in both of the tool's forms: over the bytes
// themselves ("Ed") and over their BLAKE2b-512 digest ("ED", the tool's default). The trusted
// comment counts only with its global signature. Ed25519 and BLAKE2b are libsodium's.
class MinisignKey {
public:
    // Throws SignatureError when the line is not a minisign Ed25519 public key.
    static MinisignKey fromBase64(const QString &line);

    // Checks `signatureFile` (the text of a .minisig file) over `message`; returns its trusted
    // comment. Throws SignatureError naming what is wrong.
    QString verify(const QByteArray &message, const QByteArray &signatureFile) const;

    // The key id as minisign prints it (16 hex digits, most significant byte first).
    QString keyIdText() const;

private:
    std::array<std::uint8_t, 8> keyId_{};
    std::array<std::uint8_t, 32> key_{};
};

}  // namespace veltra::platform
