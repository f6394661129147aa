#include "feed_fixture.h"

#include "platform/task_util.h"
#include "platform/updates/minisign_signature.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

namespace veltra::platform {
namespace {

using test::MinisignTool;

// A feed signed as a school signs it: the index with the minisign tool, the signature beside it.
class FeedSignatureTest : public FeedUpdateFrameworkTest {
protected:
    void SetUp() override {
        FeedUpdateFrameworkTest::SetUp();
        ASSERT_TRUE(school_.ok() && other_.ok());
    }
    QString signaturePath() const { return indexPath() + QStringLiteral(".minisig"); }

    MinisignTool school_{dir_.path(), QStringLiteral("school")};
    MinisignTool other_{dir_.path(), QStringLiteral("other")};
};

// With a key configured, the index counts only with a good signature by it, from a feed
// directory and over http alike; without one, the feed is read as it is.
TEST_F(FeedSignatureTest, TheIndexCountsOnlyWithTheSchoolsSignature) {
    struct Case {
        const char *name;
        std::function<void()> prepare;  // after the index was published and signed by the school
        bool keyConfigured;
        const char *problem;  // none: 1.1.0 is offered
    };
    const Case cases[] = {
        {"signed by the school", [] {}, true, nullptr},
        {"signed in the plain form", [&] { school_.sign(indexPath(), MinisignTool::Form::plain); }, true, nullptr},
        {"signed with another key", [&] { other_.sign(indexPath()); }, true, "another key"},
        {"index changed after signing",
         [&] { writeFile(indexPath(), readFile(indexPath()).replace("Notes", "Nodes")); }, true, "changed after signing"},
        {"no signature file", [&] { QFile::remove(signaturePath()); }, true, "no signature file"},
        {"malformed signature file", [&] { writeFile(signaturePath(), "untrusted comment: x\n"); }, true, "malformed"},
        {"not signed, no key configured", [&] { QFile::remove(signaturePath()); }, false, nullptr},
    };
    for (const bool overHttp : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (overHttp ? " (http)" : " (directory)"));
            publish(test::releaseIndex(QStringLiteral("1.1.0"), fileName_, package_));
            ASSERT_TRUE(school_.sign(indexPath()));
            c.prepare();
            test::FakeHttpServer server;
            const QString location = overHttp ? serveFeedDirectory(server) : feedDir_;
            const FeedSettings feed = settings(location, c.keyConfigured ? school_.publicKey() : QString());

            FeedUpdateFramework fw(options());
            const FeedInspection found = platform::waitFor(fw.inspect(feed));
            EXPECT_TRUE(found.reachable);
            EXPECT_EQ(found.feedProblem, std::nullopt);
            EXPECT_EQ(found.signatureRequired, c.keyConfigured);
            EXPECT_EQ(found.signatureGood, c.keyConfigured && !c.problem);
            if (c.problem) {
                ASSERT_TRUE(found.signatureProblem);
                EXPECT_TRUE(found.signatureProblem->contains(QString::fromLatin1(c.problem))) << found.signatureProblem->toStdString();
                EXPECT_FALSE(found.offersUpdate());
            } else {
                EXPECT_EQ(found.signatureProblem.value_or(QString()), QString());
                ASSERT_TRUE(found.offersUpdate());
                EXPECT_EQ(found.newer->version, QStringLiteral("1.1.0"));
            }

            // The install path reads the same index the same way: nothing is downloaded from an
            // index that does not count.
            platform::waitFor(fw.initialize(feed));
            if (c.problem) {
                EXPECT_THROW(platform::waitFor(fw.latestUpdate(std::nullopt)), SignatureError);
                EXPECT_THROW(platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {})), SignatureError);
                EXPECT_TRUE(packagesContent().isEmpty()) << packagesContent().join(u' ').toStdString();
            } else {
                EXPECT_NO_THROW(platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {})));
                EXPECT_EQ(packagesContent(), QStringList{fileName_});
            }
            QDir(packagesDir()).removeRecursively();
        }
    }
}

// An older index served again, validly signed, offers nothing at or below the installed version.
TEST_F(FeedSignatureTest, AnOlderSignedIndexOffersNothing) {
    for (const char *version : {"1.0.0", "0.9.0"}) {
        publish(test::releaseIndex(QString::fromLatin1(version), fileName_, package_));
        ASSERT_TRUE(school_.sign(indexPath()));
        FeedUpdateFramework fw(options());
        const FeedInspection found = platform::waitFor(fw.inspect(settings(feedDir_, school_.publicKey())));
        EXPECT_TRUE(found.signatureGood) << version;
        EXPECT_EQ(found.newer, std::nullopt) << version;
    }
}

TEST_F(FeedSignatureTest, AKeySettingThatIsNoKeyCountsNothing) {
    publish(test::releaseIndex(QStringLiteral("1.1.0"), fileName_, package_));
    ASSERT_TRUE(school_.sign(indexPath()));
    FeedUpdateFramework fw(options());
    const FeedInspection found = platform::waitFor(fw.inspect(settings(feedDir_, QStringLiteral("RWQnot-a-key"))));
    ASSERT_TRUE(found.signatureProblem);
    EXPECT_TRUE(found.signatureProblem->contains(QStringLiteral("UPDATE_FEED_PUBLIC_KEY"))) << found.signatureProblem->toStdString();
    EXPECT_FALSE(found.offersUpdate());
}

}  // namespace
}  // namespace veltra::platform
