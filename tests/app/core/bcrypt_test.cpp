/*
 * Tests hashing and verification of passwords in the bcrypt format. Verification is checked
 * against fixed hashes of the revisions 2, 2a, 2b and 2y, then against digests filed under the
 * wrong revision and strings that are not valid hashes. Hashing uses random salts and so has no
 * fixed expected value; its output is checked by form and by passing it back to verification.
 */
#include "core/services/bcrypt.h"

#include <gtest/gtest.h>

using veltra::bcryptHash;
using veltra::bcryptVerify;

namespace {

struct Vector {
    const char *password;  // UTF-8
    // Holds revision, cost, salt and digest in one string, so verification needs nothing besides
    // this and the password.
    const char *hash;
};

// Produced by an independent eksblowfish implementation (Perl Crypt::Eksblowfish), except the
// first, which is the classic Openwall vector. Revision 2 differs from 2a only in the key
// stream: no NUL after the password, so the password itself repeats.
const Vector kVectors[] = {
    {"U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
    {"U*U", "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
    {"U*U", "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
    {"", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy"},
    {"p\xc3\xa4ss w\xc3\xb6rd", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.WyQ9tf5isJVYvPEhlx8rQjsYouLtbv6"},
    {"", "$2$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy"},
    {"abc", "$2$05$CCCCCCCCCCCCCCCCCCCCC./N9VzPL1A6H8IWDNBlsxsyhL7PbpEui"},
    {"p\xc3\xa4ss w\xc3\xb6rd", "$2$05$CCCCCCCCCCCCCCCCCCCCC.gLVTvQJvoDQb.nlLSBnQHwbB.DyYQoq"},
    {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
     "$2$05$CCCCCCCCCCCCCCCCCCCCC.D7RDOYXakZhsFmh/LdqQNx0kQ424AFS"},
    {"01234567890123456789012345678901234567890123456789012345678901234567890123456789",
     "$2$05$CCCCCCCCCCCCCCCCCCCCC.XxrQqgBi/5Sxuq9soXzDtjIZ7w5pMfK"},
    {"password", "$2$10$abcdefghijklmnopqrstuuBmLf3RdEsbn8fJHlGj7rupHWjDXTsdm"},
};

}  // namespace

TEST(Bcrypt, VerifiesKnownVectorsOfEveryRevision) {
    for (const auto &v : kVectors) {
        const QString password = QString::fromUtf8(v.password);
        const QString hash = QString::fromLatin1(v.hash);
        EXPECT_TRUE(bcryptVerify(password, hash)) << v.hash;
        // The extra character goes in front because bcrypt reads only the first 72 bytes. Appended
        // to the long digit password it would be ignored, and the wrong password would match.
        EXPECT_FALSE(bcryptVerify(QLatin1Char('!') + password, hash)) << v.hash;
    }
}

TEST(Bcrypt, RevisionTwoIsNotTheSameAsRevisionTwoA) {
    // The 2a form of the same salt and password: 2 must not accept it under the 2 prefix.
    EXPECT_FALSE(bcryptVerify(QStringLiteral("abc"),
                              QStringLiteral("$2$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW")));
    // The opposite direction: this digest is the one listed for the same password under revision 2
    // above, and changing the prefix to 2a must make it fail.
    EXPECT_FALSE(bcryptVerify(QString::fromUtf8("p\xc3\xa4ss w\xc3\xb6rd"),
                              QStringLiteral("$2a$05$CCCCCCCCCCCCCCCCCCCCC.gLVTvQJvoDQb.nlLSBnQHwbB.DyYQoq")));
}

TEST(Bcrypt, RefusesMalformedAndForeignForms) {
    const QString pw = QStringLiteral("U*U");
    // Several entries are near misses of a hash that does match "U*U": one lacks the last
    // character, another has 2x where 2y is accepted. They must fail for their form, as the
    // password is right.
    for (const char *hash : {"", "U*U", "$2a$05$", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOe",
                             "$2x$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
                             "$2$5$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
                             "$1$abc$def", "$6$salt$hash", "*0", "$2$", "$2$05$"}) {
        EXPECT_FALSE(bcryptVerify(pw, QString::fromLatin1(hash))) << hash;
    }
    // A NUL would silently cut the password short.
    EXPECT_FALSE(bcryptVerify(QStringLiteral("U*U") + QChar(0) + QStringLiteral("x"),
                              QStringLiteral("$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW")));
}

TEST(Bcrypt, HashRoundTripsWithFreshSalts) {
    // Cost 4 means 2^4 = 16 rounds, against 1024 for the default of 10, which keeps the test
    // quick.
    const QString a = bcryptHash(QStringLiteral("s3cret \u00e9"), 4);
    const QString b = bcryptHash(QStringLiteral("s3cret \u00e9"), 4);
    EXPECT_TRUE(a.startsWith(QStringLiteral("$2b$04$")));
    // 7 characters of prefix and cost, 22 of salt and 31 of digest.
    EXPECT_EQ(a.size(), 60);
    EXPECT_NE(a, b);
    EXPECT_TRUE(bcryptVerify(QStringLiteral("s3cret \u00e9"), a));
    EXPECT_FALSE(bcryptVerify(QStringLiteral("s3cret e"), a));
    // Without a cost argument the default of 10 must appear in the hash.
    EXPECT_TRUE(bcryptHash(QStringLiteral("x")).startsWith(QStringLiteral("$2b$10$")));
}
