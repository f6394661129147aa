/*
 * Tests the decisions behind an update without downloading anything: how versions are ordered,
 * which feed entries are readable, which release is offered and which feed locations are accepted.
 * Parsing turns the JSON into assets, and newestRelease then filters and ranks them with
 * SemanticVersion. Unusable single entries are skipped, whereas a document of the wrong shape
 * throws.
 */
#include "platform/updates/feed_update_framework.h"
#include "platform/updates/release_feed.h"

#include <gtest/gtest.h>

namespace veltra::platform {
namespace {

TEST(SemanticVersionTest, OrdersBySemanticVersionPrecedence) {
    // Each version ranks above the one before it.
    const QStringList ascending = {
        QStringLiteral("0.9.9"),         QStringLiteral("1.0.0-alpha"),  QStringLiteral("1.0.0-alpha.1"),
        QStringLiteral("1.0.0-alpha.beta"), QStringLiteral("1.0.0-beta"), QStringLiteral("1.0.0-beta.2"),
        QStringLiteral("1.0.0-beta.11"), QStringLiteral("1.0.0-rc.1"),   QStringLiteral("1.0.0"),
        QStringLiteral("1.0.1"),         QStringLiteral("1.9.0"),        QStringLiteral("1.10.0"),
        QStringLiteral("2.0.0"),
    };
    // Neighbours are compared in both directions, so a compare() that is not symmetric fails. The
    // list covers the less obvious rules: numeric parts compare as numbers (beta.2 before beta.11,
    // 1.9.0 before 1.10.0), a number ranks below a word (alpha.1 before alpha.beta), and a
    // pre-release ranks below its release.
    for (qsizetype i = 0; i + 1 < ascending.size(); ++i) {
        const auto a = SemanticVersion::parse(ascending[i]);
        const auto b = SemanticVersion::parse(ascending[i + 1]);
        ASSERT_TRUE(a && b) << ascending[i].toStdString();
        EXPECT_LT(a->compare(*b), 0) << ascending[i].toStdString() << " < " << ascending[i + 1].toStdString();
        EXPECT_GT(b->compare(*a), 0) << ascending[i + 1].toStdString();
    }
    // Build metadata does not count.
    EXPECT_EQ(SemanticVersion::parse(QStringLiteral("1.2.3+build.7"))->compare(*SemanticVersion::parse(QStringLiteral("1.2.3"))), 0);
}

// Exactly three numbers are required, without a prefix or leading zeros; the ban on leading zeros
// also covers numeric pre-release parts such as "-01". A "-" or "+" must be followed by something.
TEST(SemanticVersionTest, RejectsWhatIsNotASemanticVersion) {
    for (const char *text : {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", "a.b.c"})
        EXPECT_FALSE(SemanticVersion::parse(QString::fromLatin1(text))) << text;
}

TEST(ReleaseFeedTest, ReadsAssetsAndLeavesOutUnusableEntries) {
    const QByteArray json = R"({"Assets": [
        {"PackageId": "veltra-exam", "Version": "1.1.0", "Type": "Full", "FileName": "veltra-exam-1.1.0-full.tar.gz",
         "SHA1": "AB12", "SHA256": "CD34", "Size": 1234, "NotesMarkdown": "Fixes"},
        {"PackageId": "veltra-exam", "Version": "not-a-version", "Type": "Full", "FileName": "x.tar.gz"},
        {"PackageId": "veltra-exam", "Version": "1.2.0", "Type": "Full"},
        "not an object",
        {"PackageId": "veltra-exam", "Version": "1.3.0", "Type": "Delta", "FileName": "d.tar.gz", "Size": "12"}
    ]})";
    const auto assets = parseReleaseFeed(json);
    // Two of five entries remain: the others have an invalid version, no file name, or are not an
    // object.
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[0].packageId, QStringLiteral("veltra-exam"));
    EXPECT_EQ(assets[0].version, QStringLiteral("1.1.0"));
    EXPECT_EQ(assets[0].fileName, QStringLiteral("veltra-exam-1.1.0-full.tar.gz"));
    // Digests are turned to lower case, the form that toHex() produces, so they can be compared as
    // plain text.
    EXPECT_EQ(assets[0].sha1, QStringLiteral("ab12"));
    EXPECT_EQ(assets[0].sha256, QStringLiteral("cd34"));
    EXPECT_EQ(assets[0].size, 1234);
    EXPECT_EQ(assets[0].notesMarkdown, QStringLiteral("Fixes"));
    EXPECT_EQ(assets[1].type, QStringLiteral("Delta"));
    // The size was given as the string "12", which is not converted but counts as 0. The entry is
    // kept, and so is its Delta type, because choosing by type is left to newestRelease.
    EXPECT_EQ(assets[1].size, 0);

    EXPECT_TRUE(parseReleaseFeed(R"({"Assets": []})").empty());
    // Key names are case-sensitive, so "assets" counts as missing, and Assets must be an array.
    for (const char *bad : {"", "{", "[]", R"({"Assets": {}})", R"({"assets": []})"})
        EXPECT_THROW(parseReleaseFeed(QByteArray(bad)), UpdateError) << bad;
}

TEST(ReleaseFeedTest, OffersTheHighestFullReleaseAboveTheInstalledOne) {
    auto asset = [](const char *id, const char *version, const char *type = "Full") {
        ReleaseAsset a;
        a.packageId = QString::fromLatin1(id);
        a.version = QString::fromLatin1(version);
        a.type = QString::fromLatin1(type);
        a.fileName = a.version + QStringLiteral(".tar.gz");
        return a;
    };
    // Deliberately unsorted, with the answer neither first nor last. From installed 1.0.0, the
    // entries 0.9.0 and 1.0.0 are not newer, 1.3.0 is only a Delta and 5.0.0 belongs to another
    // package. That leaves 1.1.0 and 1.2.0-beta.1, and the pre-release wins because it still ranks
    // above 1.1.0.
    const std::vector<ReleaseAsset> feed = {
        asset("veltra-exam", "0.9.0"), asset("veltra-exam", "1.1.0"),        asset("veltra-exam", "1.3.0", "Delta"),
        asset("other-app", "5.0.0"),   asset("veltra-exam", "1.2.0-beta.1"), asset("veltra-exam", "1.0.0"),
    };
    const auto installed = *SemanticVersion::parse(QStringLiteral("1.0.0"));
    EXPECT_EQ(newestRelease(feed, QStringLiteral("veltra-exam"), installed)->version, QStringLiteral("1.2.0-beta.1"));
    // Without a package id every package counts.
    EXPECT_EQ(newestRelease(feed, QString(), installed)->version, QStringLiteral("5.0.0"));
    // The installed version itself and older ones are not offered.
    EXPECT_FALSE(newestRelease(feed, QStringLiteral("veltra-exam"), *SemanticVersion::parse(QStringLiteral("1.2.0"))));
    EXPECT_FALSE(newestRelease({}, QStringLiteral("veltra-exam"), installed));
}

TEST(FeedLocationTest, AcceptsHttpsLocalDirectoriesAndLoopbackHttpOnly) {
    struct Case {
        const char *location;
        bool accepted;
        bool local;
    };
    // Plain http is accepted only for a loopback host, which includes the whole IPv4 loopback
    // range, the IPv6 form and localhost. A private network address or the unspecified address
    // does not qualify. Surrounding spaces are ignored, and https without a host is refused.
    const Case cases[] = {
        {"https://updates.example.org/veltra", true, false},
        {"http://127.0.0.1:8765/updates", true, false},
        {"http://127.8.9.10/updates/", true, false},
        {"http://localhost:9000", true, false},
        {"http://[::1]:9000/feed", true, false},
        {"/srv/veltra/feed", true, true},
        {"file:///srv/veltra/feed", true, true},
        {"  https://updates.example.org  ", true, false},
        {"http://updates.example.org/veltra", false, false},
        {"http://192.168.1.20/updates", false, false},
        {"http://0.0.0.0/updates", false, false},
        {"ftp://updates.example.org/veltra", false, false},
        {"https://", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        const QString location = QString::fromLatin1(c.location);
        if (!c.accepted) {
            EXPECT_THROW(FeedUpdateFramework::parseFeedLocation(location), UpdateError) << c.location;
            continue;
        }
        const auto feed = FeedUpdateFramework::parseFeedLocation(location);
        EXPECT_EQ(feed.isLocal, c.local) << c.location;
        if (!c.local) {
            // In URL resolution a relative name replaces whatever follows the last slash, so a
            // base ending in "updates" would lose that part. A location without a path also gets
            // its slash.
            EXPECT_TRUE(feed.baseUrl.path().endsWith(u'/')) << c.location;
        }
    }
    // The local form goes the other way: scheme and trailing slash are removed, leaving a plain
    // directory path.
    EXPECT_EQ(FeedUpdateFramework::parseFeedLocation(QStringLiteral("file:///srv/feed/")).directory, QStringLiteral("/srv/feed"));
}

}  // namespace
}  // namespace veltra::platform
