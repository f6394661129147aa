#include "core/services/velopack_update_service.h"
#include "platform/task_util.h"
#include "platform/updates/feed_update_framework.h"
#include "support/fake_http_server.h"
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

#include <unistd.h>

namespace veltra::platform {
namespace {

void writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray manifest(const char *version) {
    return QByteArray(R"({"PackageId": "veltra-exam", "Version": ")") + version + "\"}\n";
}

QString hexDigest(const QByteArray &bytes, QCryptographicHash::Algorithm a) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, a).toHex());
}

QByteArray feedJson(const QString &version, const QString &fileName, const QByteArray &package, bool sha256 = true,
                    bool sha1 = true, const QString &notes = QStringLiteral("Notes")) {
    return QStringLiteral(R"({"Assets": [{"PackageId": "veltra-exam", "Version": "%1", "Type": "Full",
        "FileName": "%2", "SHA1": "%3", "SHA256": "%4", "Size": %5, "NotesMarkdown": "%6"}]})")
        .arg(version, fileName, sha1 ? hexDigest(package, QCryptographicHash::Sha1) : QString(),
             sha256 ? hexDigest(package, QCryptographicHash::Sha256) : QString())
        .arg(package.size())
        .arg(notes)
        .toUtf8();
}

using test::FakeHttpServer;
using Delivery = FakeHttpServer::Answer::Delivery;

FakeHttpServer::Answer ok(const QByteArray &body) { return {200, std::nullopt, body}; }

// The feed below /updates of a loopback server; paths it does not know are 404.
QString feedBase(FakeHttpServer &server) {
    server.fallback = {404, std::nullopt, "missing"};
    return server.baseUrl() + QStringLiteral("/updates");
}

// Packs a directory tree as the project's release script does.
QByteArray tarball(const QString &tree, const QString &target) {
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), target, QStringLiteral("-C"), tree, QStringLiteral(".")});
    tar.waitForFinished();
    return readFile(target);
}

// An installation of version 1.0.0 in a temporary root, with a feed directory beside it.
class FeedUpdateFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = QDir(dir_.path()).filePath(QStringLiteral("install"));
        feedDir_ = QDir(dir_.path()).filePath(QStringLiteral("feed"));
        QDir().mkpath(feedDir_);
        writeFile(QDir(root_).filePath(QStringLiteral("veltra-install.json")), manifest("1.0.0"));
        package_.resize(3 * 1024 * 1024 + 17);
        for (auto &c : package_) c = char(QRandomGenerator::global()->generate());
    }
    FeedUpdateOptions options() const {
        FeedUpdateOptions o;
        o.installRoot = root_;
        o.executable = QDir(root_).filePath(QStringLiteral("bin/app"));
        return o;
    }
    QString packagesDir() const { return QDir(root_).filePath(QStringLiteral("packages")); }
    QStringList packagesContent() const {
        return QDir(packagesDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    void publish(const QByteArray &feed, const QString &channel = QStringLiteral("linux")) {
        writeFile(QDir(feedDir_).filePath(QStringLiteral("releases.%1.json").arg(channel)), feed);
        writeFile(QDir(feedDir_).filePath(QStringLiteral("veltra-exam-1.1.0-full.tar.gz")), package_);
    }
    // Publishes release 1.1.0 as a package of an installation whose manifest says manifestVersion.
    void publishInstallation(const char *manifestVersion, const QByteArray &program) {
        const QString tree = QDir(dir_.path()).filePath(QStringLiteral("tree-") + QString::fromLatin1(manifestVersion));
        writeFile(QDir(tree).filePath(QStringLiteral("veltra-install.json")), manifest(manifestVersion));
        writeFile(QDir(tree).filePath(QStringLiteral("bin/app")), program, true);
        writeFile(QDir(tree).filePath(QStringLiteral("lib/data.txt")), "new");
        package_ = tarball(tree, QDir(dir_.path()).filePath(QStringLiteral("pkg.tar.gz")));
        publish(feedJson(QStringLiteral("1.1.0"), fileName_, package_));
    }

    QTemporaryDir dir_;
    QString root_, feedDir_;
    QByteArray package_;
    const QString fileName_ = QStringLiteral("veltra-exam-1.1.0-full.tar.gz");
};

TEST_F(FeedUpdateFrameworkTest, BuildTreeAndMissingManifestReportNotInstalled) {
    FeedUpdateFramework buildTree;  // the test program runs from the build tree
    platform::waitFor(buildTree.initialize({std::nullopt, feedDir_}));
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
    EXPECT_THROW(platform::waitFor(fw.initialize({QStringLiteral("../x"), feedDir_})), UpdateError);

    platform::waitFor(fw.initialize({std::nullopt, feedDir_}));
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
    platform::waitFor(onBeta.initialize({QStringLiteral("beta"), QStringLiteral("file://") + feedDir_}));
    EXPECT_TRUE(platform::waitFor(onBeta.latestUpdate(std::nullopt)));

    // The installed version is not offered again.
    writeFile(QDir(root_).filePath(QStringLiteral("veltra-install.json")), manifest("1.1.0"));
    EXPECT_EQ(platform::waitFor(onBeta.latestUpdate(std::nullopt)), std::nullopt);
}

TEST_F(FeedUpdateFrameworkTest, DownloadReportsProgressAndKeepsOnlyAVerifiedPackage) {
    FeedUpdateFramework fw(options());
    platform::waitFor(fw.initialize({std::nullopt, feedDir_}));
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
}

TEST_F(FeedUpdateFrameworkTest, APackageThatDoesNotMatchItsDigestIsDeletedAndNeverApplied) {
    FeedUpdateFramework fw(options());
    platform::waitFor(fw.initialize({std::nullopt, feedDir_}));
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
    server.answers["/updates/releases.linux.json"] = ok(feedJson(QStringLiteral("1.1.0"), fileName_, package_));
    server.answers["/updates/" + fileName_.toUtf8()] = ok(package_);
    FeedUpdateFramework fw(options());
    platform::waitFor(fw.initialize({std::nullopt, feedBase(server)}));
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
    server.answers["/updates/releases.linux.json"] = ok(feedJson(QStringLiteral("1.1.0"), fileName_, package_));
    FeedUpdateOptions o = options();
    o.inactivityTimeoutMs = 500;
    FeedUpdateFramework fw(o);
    platform::waitFor(fw.initialize({std::nullopt, feedBase(server)}));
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
    server.answers["/updates/moved.tar.gz"] = ok(package_);
    server.answers["/updates/" + fileName_.toUtf8()] = {
        301, std::nullopt, {}, {{"Location", (feedBase(server) + QStringLiteral("/moved.tar.gz")).toUtf8()}}};
    EXPECT_NO_THROW(platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {})));
    // Nothing may be fetched without the loopback rule: a remote http feed is refused up front.
    EXPECT_THROW(platform::waitFor(fw.initialize({std::nullopt, QStringLiteral("http://192.0.2.7/updates")})), UpdateError);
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
    platform::waitFor(fw.initialize({std::nullopt, feedDir_}));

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
    platform::waitFor(next.initialize({std::nullopt, feedDir_}));
    EXPECT_TRUE(packagesContent().isEmpty());
    EXPECT_EQ(platform::waitFor(next.latestUpdate(std::nullopt)), std::nullopt);
}

TEST_F(FeedUpdateFrameworkTest, AnInstallationOwnedByAPackageManagerIsLeftToItsPackageTools) {
    writeFile(QDir(root_).filePath(QStringLiteral("veltra-install.json")),
              R"({"PackageId": "veltra-exam", "Version": "1.0.0", "ManagedBy": "dpkg"})");
    publish(feedJson(QStringLiteral("1.1.0"), fileName_, package_));
    FeedUpdateFramework fw(options());
    platform::waitFor(fw.initialize({std::nullopt, feedDir_}));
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

void chownTree(const QString &path, uid_t owner) {
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, gid_t(-1)), 0) << path.toStdString();
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), owner, gid_t(-1)), 0);
}

// Made as root and run by a student, or with a directory the owner cannot write: the update
// fails before anything is downloaded or moved, and the student sees the install failure. The
// restrictions are checked by owner and mode, so they hold for a test run as root too.
TEST_F(FeedUpdateFrameworkTest, AnInstallationThisUserCannotReplaceFailsTheUpdateAndStaysWhole) {
    writeFile(QDir(root_).filePath(QStringLiteral("bin/app")), "#!/bin/sh\n", true);
    writeFile(QDir(root_).filePath(QStringLiteral("lib/data.txt")), "old");
    publishInstallation("1.1.0", "#!/bin/sh\n");
    const uid_t me = ::geteuid();
    const QString lib = QDir(root_).filePath(QStringLiteral("lib"));
    struct Restriction {
        const char *name;
        std::function<void()> apply, lift;
        const char *cause;
        bool needsRoot;  // only root can give files away
    };
    const Restriction restrictions[] = {
        {"read-only directory", [&] { QFile::setPermissions(lib, QFile::ReadOwner | QFile::ExeOwner); },
         [&] { QFile::setPermissions(lib, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }, "read-only",
         false},
        {"another user's installation", [&] { chownTree(root_, 65534); }, [&] { chownTree(root_, me); },
         "belongs to user id", true},
    };
    test::loadEnv(QStringLiteral("UPDATE_FEED_URL=") + feedDir_);
    qint64 started = 0;
    FeedUpdateOptions o = options();
    o.endProcess = [&](qint64 pid) { started = pid; };
    auto fw = std::make_shared<FeedUpdateFramework>(o);
    platform::waitFor(fw->initialize({std::nullopt, feedDir_}));
    auto expectRefused = [&](const Restriction &r, auto &&step) {
        try {
            step();
            ADD_FAILURE() << r.name << ": not refused";
        } catch (const UpdateError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(r.cause))) << e.what();
        }
    };
    for (const Restriction &r : restrictions) {
        if (r.needsRoot && me != 0) continue;
        r.apply();
        expectRefused(r, [&] { platform::waitFor(fw->downloadUpdates(std::nullopt, [](int) {})); });
        EXPECT_FALSE(QDir(packagesDir()).exists()) << r.name << ": nothing is downloaded";
        try {
            platform::waitFor(VelopackUpdateService(fw).downloadAndRestart([](int) {}));
            ADD_FAILURE() << r.name << ": the install went through";
        } catch (const VelopackUpdateException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Unable to download or apply the update.")) << r.name;
        }

        // The restriction appears between the download and the swap.
        r.lift();
        platform::waitFor(fw->downloadUpdates(std::nullopt, [](int) {}));
        r.apply();
        expectRefused(r, [&] { platform::waitFor(fw->updateAndRestart(std::nullopt)); });
        r.lift();
        EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("veltra-install.json"))), manifest("1.0.0")) << r.name;
        EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("lib/data.txt"))), "old") << r.name;
        EXPECT_EQ(packagesContent(), QStringList{fileName_}) << r.name << ": no staging or replaced files";
        EXPECT_EQ(started, 0) << r.name;
        QDir(packagesDir()).removeRecursively();
    }
}

}  // namespace
}  // namespace veltra::platform
