#include "feed_fixture.h"

#include "core/services/velopack_update_service.h"
#include "platform/task_util.h"
#include "platform/updates/feed_transfer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <thread>

#include <unistd.h>

namespace veltra::platform {
namespace {

using test::FakeHttpServer;
using Delivery = FakeHttpServer::Answer::Delivery;

QByteArray manifest(const char *version) { return test::installManifest(QString::fromLatin1(version)); }

QByteArray feedJson(const QString &version, const QString &fileName, const QByteArray &package, bool sha256 = true,
                    bool sha1 = true) {
    return test::releaseIndex(version, fileName, package, sha256, sha1);
}

FakeHttpServer::Answer okAnswer(const QByteArray &body) { return {200, std::nullopt, body}; }

// The feed below /updates of a loopback server; paths it does not know are 404.
QString feedBase(FakeHttpServer &server) {
    server.fallback = {404, std::nullopt, "missing"};
    return server.baseUrl() + QStringLiteral("/updates");
}

TEST_F(FeedUpdateFrameworkTest, BuildTreeAndMissingManifestReportNotInstalled) {
    FeedUpdateFramework buildTree;  // the test program runs from the build tree
    platform::waitFor(buildTree.initialize(settings()));
    auto expectNotInstalled = [](auto &&call) {
        try {
            call();
            ADD_FAILURE() << "counts as installed";
        } catch (const UpdateError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).toLower().contains(QStringLiteral("not installed"))) << e.what();
        }
    };
    expectNotInstalled([&] { buildTree.currentVersion(); });
    expectNotInstalled([&] { platform::waitFor(buildTree.latestUpdate(std::nullopt)); });
    expectNotInstalled([&] { platform::waitFor(buildTree.downloadUpdates(std::nullopt, [](int) {})); });
    QFile::remove(QDir(root_).filePath(QStringLiteral("veltra-install.json")));
    FeedUpdateFramework fw(options());
    EXPECT_THROW(fw.currentVersion(), UpdateError);
}

TEST_F(FeedUpdateFrameworkTest, ReadsTheChannelsIndexFromADirectory) {
    FeedUpdateFramework fw(options());
    EXPECT_EQ(fw.currentVersion(), QStringLiteral("1.0.0"));
    EXPECT_THROW(platform::waitFor(fw.latestUpdate(std::nullopt)), UpdateError) << "not initialised";
    EXPECT_THROW(platform::waitFor(fw.initialize(FeedSettings{QStringLiteral("../x"), feedDir_, {}})), UpdateError);

    platform::waitFor(fw.initialize(settings()));
    // No index yet.
    EXPECT_THROW(platform::waitFor(fw.latestUpdate(std::nullopt)), UpdateError);
    writeFile(QDir(feedDir_).filePath(QStringLiteral("releases.linux.json")), R"({"Assets": []})");
    EXPECT_EQ(platform::waitFor(fw.latestUpdate(std::nullopt)), std::nullopt);
    writeFile(QDir(feedDir_).filePath(QStringLiteral("releases.linux.json")), "{ not json");
    EXPECT_THROW(platform::waitFor(fw.latestUpdate(std::nullopt)), UpdateError);

    publish(feedJson(QStringLiteral("1.1.0"), fileName_, package_), QStringLiteral("beta"));
    EXPECT_THROW(platform::waitFor(fw.latestUpdate(std::nullopt)), UpdateError) << "linux index is broken";
    const auto beta = platform::waitFor(fw.latestUpdate(QStringLiteral("beta")));
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->targetFullRelease.version, QStringLiteral("1.1.0"));
    EXPECT_EQ(beta->targetFullRelease.notesMarkdown, QStringLiteral("Notes"));

    // The channel given at initialisation is used when an operation names none.
    FeedUpdateFramework onBeta(options());
    platform::waitFor(onBeta.initialize(FeedSettings{QStringLiteral("beta"), QStringLiteral("file://") + feedDir_, {}}));
    EXPECT_TRUE(platform::waitFor(onBeta.latestUpdate(std::nullopt)));

    // The installed version is not offered again.
    writeFile(QDir(root_).filePath(QStringLiteral("veltra-install.json")), manifest("1.1.0"));
    EXPECT_EQ(platform::waitFor(onBeta.latestUpdate(std::nullopt)), std::nullopt);
}

TEST_F(FeedUpdateFrameworkTest, DownloadReportsProgressAndKeepsOnlyAVerifiedPackage) {
    FeedUpdateFramework fw(options());
    platform::waitFor(fw.initialize(settings()));
    publish(feedJson(QStringLiteral("1.1.0"), fileName_, package_));
    std::vector<int> progress;
    platform::waitFor(fw.downloadUpdates(std::nullopt, [&](int p) { progress.push_back(p); }));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end()) << "each value once";
    EXPECT_EQ(progress.back(), 100);
    EXPECT_GE(progress.size(), 5u) << "a 3 MB package reports along the way";
    EXPECT_EQ(packagesContent(), QStringList{fileName_});
    EXPECT_EQ(readFile(QDir(packagesDir()).filePath(fileName_)), package_);

    // SHA-1 alone serves when the feed gives no SHA-256.
    publish(feedJson(QStringLiteral("1.1.0"), fileName_, package_, false, true));
    EXPECT_NO_THROW(platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {})));

    // A package smaller than one piece of the copy: the copy is over before the download can
    // wait for it, and its one report still comes.
    package_ = "tiny";
    publish(feedJson(QStringLiteral("1.1.0"), fileName_, package_));
    progress.clear();
    platform::waitFor(fw.downloadUpdates(std::nullopt, [&](int p) { progress.push_back(p); }));
    EXPECT_EQ(progress, std::vector<int>{100});
}

// The copy's worker reports from its thread. When it has ended before the waiting side looks
// (its future complete before the download could suspend), every report still comes, in order:
// the end delivers what is left at once, and the wake-ups still queued behind it add nothing.
TEST(ProgressRelayTest, ReportsOfAWorkerThatAlreadyEndedAreNotLost) {
    QObject context;
    std::vector<qint64> seen;
    auto relay = std::make_shared<ProgressRelay>(&context, [&](qint64 done, qint64 total) {
        seen.push_back(done * 100 / total);
    });
    // While the worker runs, wake-ups report what it queued.
    relay->post(10, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<qint64>{10});
    std::thread worker([&] {
        for (qint64 done = 25; done <= 100; done += 25) relay->post(done, 100);
    });
    worker.join();
    // The race on purpose: the worker has ended, its wake-ups are all still queued.
    relay->finish();
    EXPECT_EQ(seen, (std::vector<qint64>{10, 25, 50, 75, 100}));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<qint64>{10, 25, 50, 75, 100})) << "nothing after the end, nothing twice";
}

TEST_F(FeedUpdateFrameworkTest, APackageThatDoesNotMatchItsDigestIsDeletedAndNeverApplied) {
    FeedUpdateFramework fw(options());
    platform::waitFor(fw.initialize(settings()));
    QByteArray tampered = package_;
    tampered[1000] = char(tampered[1000] ^ 0x5a);
    struct Case {
        QByteArray feed;
        const char *expected;
    };
    const Case cases[] = {
        {feedJson(QStringLiteral("1.1.0"), fileName_, tampered), "SHA-256"},
        {feedJson(QStringLiteral("1.1.0"), fileName_, tampered, false, true), "SHA-1"},
        {feedJson(QStringLiteral("1.1.0"), fileName_, tampered, false, false), "no digest"},
        {feedJson(QStringLiteral("1.1.0"), fileName_, package_ + "x"), "Size mismatch"},
    };
    for (const auto &c : cases) {
        publish(c.feed);
        try {
            platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {}));
            ADD_FAILURE() << "accepted: " << c.expected;
        } catch (const UpdateError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.expected))) << e.what();
        }
        EXPECT_TRUE(packagesContent().isEmpty()) << c.expected << ": " << packagesContent().join(u' ').toStdString();
        try {
            platform::waitFor(fw.updateAndRestart(std::nullopt));
            ADD_FAILURE() << "applied: " << c.expected;
        } catch (const UpdateError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("No verified update package"))) << e.what();
        }
    }
    EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("veltra-install.json"))), manifest("1.0.0"));
}

TEST_F(FeedUpdateFrameworkTest, DownloadsOverLoopbackHttp) {
    FakeHttpServer server;
    server.answers["/updates/releases.linux.json"] = okAnswer(feedJson(QStringLiteral("1.1.0"), fileName_, package_));
    server.answers["/updates/" + fileName_.toUtf8()] = okAnswer(package_);
    FeedUpdateFramework fw(options());
    platform::waitFor(fw.initialize(settings(feedBase(server))));
    const auto latest = platform::waitFor(fw.latestUpdate(std::nullopt));
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->targetFullRelease.version, QStringLiteral("1.1.0"));
    std::vector<int> progress;
    platform::waitFor(fw.downloadUpdates(std::nullopt, [&](int p) { progress.push_back(p); }));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(readFile(QDir(packagesDir()).filePath(fileName_)), package_);
}

TEST_F(FeedUpdateFrameworkTest, HttpFailuresNameTheirCause) {
    FakeHttpServer server;
    server.answers["/updates/releases.linux.json"] = okAnswer(feedJson(QStringLiteral("1.1.0"), fileName_, package_));
    FeedUpdateOptions o = options();
    o.inactivityTimeoutMs = 500;
    FeedUpdateFramework fw(o);
    platform::waitFor(fw.initialize(settings(feedBase(server))));
    struct Case {
        FakeHttpServer::Answer package;
        const char *expected;
    };
    const Case cases[] = {
        {{404, std::nullopt, "gone"}, "404"},
        {{500, std::nullopt, "broken"}, "HTTP 500"},
        {{302, std::nullopt, {}, {{"Location", "http://192.0.2.7/updates/pkg.tar.gz"}}}, "not allowed"},
        {{200, std::nullopt, package_, {}, Delivery::stalled}, "timeout"},
    };
    for (const auto &c : cases) {
        server.answers["/updates/" + fileName_.toUtf8()] = c.package;
        try {
            platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {}));
            ADD_FAILURE() << "no failure for " << c.expected;
        } catch (const UpdateError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(c.expected))) << e.what();
        }
        EXPECT_TRUE(packagesContent().isEmpty()) << c.expected;
    }
    // A redirect to another loopback address is followed.
    server.answers["/updates/moved.tar.gz"] = okAnswer(package_);
    server.answers["/updates/" + fileName_.toUtf8()] = {
        301, std::nullopt, {}, {{"Location", (feedBase(server) + QStringLiteral("/moved.tar.gz")).toUtf8()}}};
    EXPECT_NO_THROW(platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {})));
    // Nothing may be fetched without the loopback rule: a remote http feed is refused up front.
    EXPECT_THROW(platform::waitFor(fw.initialize(settings(QStringLiteral("http://192.0.2.7/updates")))), UpdateError);
}

TEST_F(FeedUpdateFrameworkTest, ApplyReplacesTheInstalledFilesRunsTheHookAndStartsTheNewVersion) {
    const QString log = QDir(dir_.path()).filePath(QStringLiteral("runs.log"));
    auto program = [&](const char *version) {
        return QByteArray("#!/bin/sh\necho \"") + version + " $*\" >> '" + log.toUtf8() + "'\n";
    };
    writeFile(QDir(root_).filePath(QStringLiteral("bin/app")), program("v1"), true);
    writeFile(QDir(root_).filePath(QStringLiteral("lib/data.txt")), "old");
    writeFile(QDir(root_).filePath(QStringLiteral("lib/obsolete.txt")), "old");

    qint64 startedPid = 0;
    FeedUpdateOptions o = options();
    o.restartArguments = QStringList{QStringLiteral("--restarted")};
    o.endProcess = [&](qint64 pid) { startedPid = pid; };
    FeedUpdateFramework fw(o);
    platform::waitFor(fw.initialize(settings()));

    // A package that holds another version than the feed says is refused; nothing changes.
    publishInstallation("1.0.5", program("v2"));
    platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {}));
    EXPECT_THROW(platform::waitFor(fw.updateAndRestart(std::nullopt)), UpdateError);
    EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("lib/data.txt"))), "old");
    EXPECT_EQ(startedPid, 0);

    // A package changed on disk after its download is refused too.
    publishInstallation("1.1.0", program("v2"));
    platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {}));
    writeFile(QDir(packagesDir()).filePath(fileName_), package_ + "tail");
    EXPECT_THROW(platform::waitFor(fw.updateAndRestart(std::nullopt)), UpdateError);
    EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("veltra-install.json"))), manifest("1.0.0"));

    platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {}));
    platform::waitFor(fw.updateAndRestart(std::nullopt));
    EXPECT_GT(startedPid, 0);
    EXPECT_EQ(fw.currentVersion(), QStringLiteral("1.1.0"));
    EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("lib/data.txt"))), "new");
    EXPECT_FALSE(QFile::exists(QDir(root_).filePath(QStringLiteral("lib/obsolete.txt"))));
    // The hook ran to its end before the new version was started normally.
    ASSERT_TRUE(test::waitUntil([&] { return readFile(log).count('\n') >= 2; }, 10000));
    EXPECT_EQ(readFile(log), "v2 --veloapp-updated\nv2 --restarted\n");

    // The replaced files wait beside the installation until the new version initialises.
    ASSERT_EQ(packagesContent().size(), 1);
    EXPECT_TRUE(packagesContent().first().startsWith(QStringLiteral("replaced-1.0.0-")));
    FeedUpdateFramework next(options());
    platform::waitFor(next.initialize(settings()));
    EXPECT_TRUE(packagesContent().isEmpty());
    EXPECT_EQ(platform::waitFor(next.latestUpdate(std::nullopt)), std::nullopt);
}

TEST_F(FeedUpdateFrameworkTest, AnInstallationOwnedByAPackageManagerIsLeftToItsPackageTools) {
    writeFile(QDir(root_).filePath(QStringLiteral("veltra-install.json")),
              R"({"PackageId": "veltra-exam", "Version": "1.0.0", "ManagedBy": "dpkg"})");
    publish(feedJson(QStringLiteral("1.1.0"), fileName_, package_));
    FeedUpdateFramework fw(options());
    platform::waitFor(fw.initialize(settings()));
    EXPECT_EQ(fw.currentVersion(), QStringLiteral("1.0.0"));
    EXPECT_EQ(platform::waitFor(fw.latestUpdate(std::nullopt)), std::nullopt) << "1.1.0 is in the feed";
    const std::function<void()> steps[] = {[&] { platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {})); },
                                           [&] { platform::waitFor(fw.updateAndRestart(std::nullopt)); }};
    for (const auto &step : steps) {
        try {
            step();
            ADD_FAILURE() << "a managed installation was updated";
        } catch (const UpdateError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("package tools"))) << e.what();
        }
    }
    EXPECT_FALSE(QDir(packagesDir()).exists());
}

}  // namespace
}  // namespace veltra::platform
