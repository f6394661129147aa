#include "platform/updates/minisign_signature.h"
#include "support/update_feed.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>

namespace veltra::platform {
namespace {

using test::MinisignTool;

QByteArray withLine(const QByteArray &file, int index, const QByteArray &line) {
    QList<QByteArray> lines = file.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

// Signatures made by the minisign tool, as a school makes them, checked against the school's
// public key; each wrong one is refused with its cause.
TEST(MinisignSignatureTest, OnlyTheSchoolsKeyOverTheExactBytesCounts) {
    QTemporaryDir dir;
    const MinisignTool school(dir.path(), QStringLiteral("school"));
    const MinisignTool other(dir.path(), QStringLiteral("other"));
    ASSERT_TRUE(school.ok() && other.ok());
    const MinisignKey key = MinisignKey::fromBase64(school.publicKey());
    const QByteArray index = R"({"Assets": []})";
    const QString file = QDir(dir.path()).filePath(QStringLiteral("releases.linux.json"));
    test::writeFile(file, index);

    auto signatureBy = [&](const MinisignTool &signer, MinisignTool::Form form) {
        const QString sig = file + QStringLiteral(".sig");
        EXPECT_TRUE(signer.sign(file, form, sig));
        return test::readFile(sig);
    };
    const QByteArray hashed = signatureBy(school, MinisignTool::Form::prehashed);
    const QByteArray plain = signatureBy(school, MinisignTool::Form::plain);
    QByteArray changed = index;
    changed[3] = char(changed[3] ^ 1);
    // The signature line with another algorithm name: "ED" becomes "XD".
    QByteArray unknownAlgorithm = QByteArray::fromBase64(hashed.split('\n')[1]);
    unknownAlgorithm[0] = 'X';

    struct Case {
        const char *name;
        QByteArray message, signature;
        const char *cause;  // none: the signature counts
    };
    const Case cases[] = {
        {"the tool's default (prehashed) form", index, hashed, nullptr},
        {"the plain (legacy) form", index, plain, nullptr},
        {"another key", index, signatureBy(other, MinisignTool::Form::prehashed), "another key"},
        {"one byte changed, prehashed", changed, hashed, "changed after signing"},
        {"one byte changed, plain", changed, plain, "changed after signing"},
        {"trusted comment changed", index, withLine(hashed, 2, "trusted comment: version 9.9.9"), "trusted comment"},
        {"empty file", index, {}, "malformed"},
        {"only two lines", index, hashed.split('\n').mid(0, 2).join('\n'), "malformed"},
        {"no untrusted comment", index, withLine(hashed, 0, "a comment"), "malformed"},
        {"signature not base64", index, withLine(hashed, 1, "RU*not*base64"), "malformed"},
        {"signature cut short", index, withLine(hashed, 1, hashed.split('\n')[1].left(40)), "malformed"},
        {"no trusted comment", index, withLine(hashed, 2, "comment: x"), "malformed"},
        {"global signature missing", index, withLine(hashed, 3, ""), "malformed"},
        {"unknown algorithm", index, withLine(hashed, 1, unknownAlgorithm.toBase64()), "unknown signature algorithm"},
    };
    for (const Case &c : cases) {
        try {
            const QString comment = key.verify(c.message, c.signature);
            EXPECT_EQ(c.cause, nullptr) << c.name << ": accepted";
            EXPECT_TRUE(comment.contains(QStringLiteral("timestamp:"))) << c.name << ": " << comment.toStdString();
        } catch (const SignatureError &e) {
            ASSERT_NE(c.cause, nullptr) << c.name << ": refused: " << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.cause))) << c.name << ": " << e.what();
        }
    }
}

TEST(MinisignSignatureTest, OnlyAMinisignPublicKeyLineIsAKey) {
    QTemporaryDir dir;
    const MinisignTool school(dir.path());
    ASSERT_TRUE(school.ok());
    const MinisignKey key = MinisignKey::fromBase64(QStringLiteral("  ") + school.publicKey() + QStringLiteral("\n"));
    // minisign prints the same id in the public key file's comment.
    const QByteArray pubFile = test::readFile(QDir(dir.path()).filePath(QStringLiteral("school.pub")));
    EXPECT_TRUE(pubFile.startsWith("untrusted comment: minisign public key " + key.keyIdText().toLatin1() + "\n"))
        << pubFile.toStdString();
    // An id whose highest byte is zero: minisign prints it without the leading zeros.
    QByteArray zeroLed = QByteArray("Ed") + QByteArray::fromHex("efcdab8967452300") + QByteArray(32, '\x01');
    EXPECT_EQ(MinisignKey::fromBase64(QString::fromLatin1(zeroLed.toBase64())).keyIdText(), QStringLiteral("23456789ABCDEF"));

    const QByteArray secretLine = test::readFile(school.secretKeyFile()).split('\n')[1];
    for (const QString &bad : {QString(), QStringLiteral("not a key"), QString::fromLatin1(secretLine),
                               school.publicKey().left(20), QStringLiteral("untrusted comment: minisign public key")})
        EXPECT_THROW(MinisignKey::fromBase64(bad), SignatureError) << bad.toStdString();
}

}  // namespace
}  // namespace veltra::platform
