#include "feed_fixture.h"

#include "core/services/velopack_update_service.h"
#include "platform/task_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <functional>

#include <unistd.h>

namespace veltra::platform {
namespace {

using test::FakeHttpServer;
using Delivery = FakeHttpServer::Answer::Delivery;

QByteArray index110(const QString &fileName, const QByteArray &package) {
    return test::releaseIndex(QStringLiteral("1.1.0"), fileName, package);
}

// A tmpfs of `size` mounted over `path` while it lives (root only); mode switches read-only.
class TmpfsMount {
public:
    TmpfsMount(const QString &path, const QString &size) : path_(path) {
        QDir().mkpath(path);
        mounted_ = mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                          QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path});
    }
    ~TmpfsMount() {
        if (mounted_) mount({QStringLiteral("-l"), path_}, QStringLiteral("umount"));
    }
    bool mounted() const { return mounted_; }
    bool setReadOnly(bool readOnly) {
        return mount({QStringLiteral("-o"), readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"), path_});
    }

private:
    static bool mount(const QStringList &args, const QString &program = QStringLiteral("mount")) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }
    QString path_;
    bool mounted_ = false;
};

void chownTree(const QString &path, uid_t owner) {
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, gid_t(-1)), 0) << path.toStdString();
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), owner, gid_t(-1)), 0);
}

// A look at the feed ends, whatever the feed does: a stalled or silent answer ends at the check's
// deadline (redirects included), and an index or signature file larger than allowed is cut off.
// Each is a feed problem, so no update is offered.
TEST_F(FeedUpdateFrameworkTest, ALookAtTheFeedEndsWithinItsLimits) {
    const QByteArray index = index110(fileName_, package_);
    const QByteArray oversized = QByteArray("{\"Assets\": [], \"x\": \"") +
                                 QByteArray(FeedUpdateFramework::maxIndexBytes, 'x') + "\"}";
    const QByteArray signature = "untrusted comment: x\n" + QByteArray(FeedUpdateFramework::maxSignatureBytes, 'A');
    struct Case {
        const char *name;
        FakeHttpServer::Answer index;
        std::optional<FakeHttpServer::Answer> signature;  // set: a key is configured
        const char *cause;
    };
    FakeHttpServer server;
    server.fallback = {404, std::nullopt, "missing"};
    const QByteArray stalledPath = "/updates/stalled.json";
    const QByteArray stalledUrl = server.baseUrl().toUtf8() + stalledPath;
    const Case cases[] = {
        {"index stalled after half its body", {200, std::nullopt, index, {}, Delivery::stalled}, {}, "timeout"},
        {"no answer at all", {200, std::nullopt, index, {}, Delivery::held}, {}, "timeout"},
        {"redirected to a stalled answer", {302, std::nullopt, {}, {{"Location", stalledUrl}}}, {}, "timeout"},
        {"index over a megabyte", {200, std::nullopt, oversized}, {}, "more than the 1048576 bytes"},
        {"signature file stalled", {200, std::nullopt, index},
         FakeHttpServer::Answer{200, std::nullopt, signature.left(400), {}, Delivery::stalled}, "timeout"},
        {"signature file too large", {200, std::nullopt, index}, FakeHttpServer::Answer{200, std::nullopt, signature},
         "more than the 65536 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answers.clear();
        server.answers["/updates/releases.linux.json"] = c.index;
        server.answers[stalledPath] = {200, std::nullopt, index, {}, Delivery::stalled};
        if (c.signature) server.answers["/updates/releases.linux.json.minisig"] = *c.signature;
        FeedUpdateOptions o = options();
        // Only the deadline can end these: the inactivity limit stays far longer.
        o.checkDeadlineMs = 1000;
        FeedUpdateFramework fw(o);
        const QString key = c.signature ? QStringLiteral("RWRmfO445R5b6unHlf2YeODXYFoOXYSlQihRoUMuOJftqXMf1ijUwVoa")
                                        : QString();
        const FeedInspection found =
            platform::waitFor(fw.inspect(settings(server.baseUrl() + QStringLiteral("/updates"), key)));
        ASSERT_TRUE(found.feedProblem);
        EXPECT_TRUE(found.feedProblem->contains(QString::fromLatin1(c.cause))) << found.feedProblem->toStdString();
        EXPECT_EQ(found.newer, std::nullopt);
        EXPECT_FALSE(found.offersUpdate());
    }

    // A feed directory's index is bounded the same way.
    writeFile(indexPath(), oversized);
    FeedUpdateFramework fw(options());
    const FeedInspection found = platform::waitFor(fw.inspect(settings()));
    ASSERT_TRUE(found.feedProblem);
    EXPECT_TRUE(found.feedProblem->contains(QStringLiteral("more than"))) << found.feedProblem->toStdString();
}

// A package larger than the index says is cut off at that size, over http and from a directory;
// nothing of it is kept.
TEST_F(FeedUpdateFrameworkTest, ADownloadStopsOncePastTheIndexsSize) {
    const QByteArray index = index110(fileName_, package_);
    package_ += QByteArray(1024 * 1024, 'x');
    publish(index);
    for (const bool overHttp : {false, true}) {
        FakeHttpServer server;
        FeedUpdateFramework fw(options());
        platform::waitFor(fw.initialize(settings(overHttp ? serveFeedDirectory(server) : QString())));
        expectUpdateError([&] { platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {})); },
                          QStringLiteral("more than the %1 bytes").arg(package_.size() - 1024 * 1024));
        EXPECT_TRUE(packagesContent().isEmpty()) << overHttp;
    }
}

// An installation made as root and run by a student, with a directory its owner cannot write, or
// on a read-only file system: no update is offered, and should an install start anyway it fails
// before anything is downloaded or moved. Checked by owner and mode, so it holds for root too.
TEST_F(FeedUpdateFrameworkTest, AnUpdateThisUserCannotApplyIsNotOfferedAndNeverHalfDone) {
    const bool root = ::geteuid() == 0;
    std::optional<TmpfsMount> mount;
    if (root) {
        // The installation on a file system of its own, which can be made read-only.
        mount.emplace(root_, QStringLiteral("64m"));
        ASSERT_TRUE(mount->mounted());
        writeFile(QDir(root_).filePath(QStringLiteral("veltra-install.json")), test::installManifest(QStringLiteral("1.0.0")));
    }
    writeFile(QDir(root_).filePath(QStringLiteral("bin/app")), "#!/bin/sh\n", true);
    writeFile(QDir(root_).filePath(QStringLiteral("lib/data.txt")), "old");
    publishInstallation("1.1.0", "#!/bin/sh\n");
    const uid_t me = ::geteuid();
    const QString lib = QDir(root_).filePath(QStringLiteral("lib"));
    struct Restriction {
        const char *name;
        std::function<void()> apply, lift;
        const char *cause;
        bool needsRoot;  // only root can give files away or mount
    };
    const Restriction restrictions[] = {
        {"read-only directory", [&] { QFile::setPermissions(lib, QFile::ReadOwner | QFile::ExeOwner); },
         [&] { QFile::setPermissions(lib, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }, "read-only",
         false},
        {"another user's installation", [&] { chownTree(root_, 65534); }, [&] { chownTree(root_, me); },
         "belongs to user id", true},
        {"read-only file system", [&] { ASSERT_TRUE(mount->setReadOnly(true)); },
         [&] { ASSERT_TRUE(mount->setReadOnly(false)); }, "read-only file system", true},
    };
    test::loadEnv(QStringLiteral("UPDATE_FEED_URL=") + feedDir_);
    qint64 started = 0;
    FeedUpdateOptions o = options();
    o.endProcess = [&](qint64 pid) { started = pid; };
    auto fw = std::make_shared<FeedUpdateFramework>(o);
    platform::waitFor(fw->initialize(settings()));
    for (const Restriction &r : restrictions) {
        if (r.needsRoot && !root) continue;
        SCOPED_TRACE(r.name);
        const QString cause = QString::fromLatin1(r.cause);
        r.apply();
        const FeedInspection found = platform::waitFor(fw->inspect(settings()));
        ASSERT_TRUE(found.newer && found.applyProblem);
        EXPECT_TRUE(found.applyProblem->contains(cause)) << found.applyProblem->toStdString();
        EXPECT_FALSE(found.offersUpdate());
        // Reported before any release is published, too.
        writeFile(indexPath(), R"({"Assets": []})");
        const FeedInspection nothingNew = platform::waitFor(fw->inspect(settings()));
        EXPECT_FALSE(nothingNew.newer);
        EXPECT_TRUE(nothingNew.applyProblem && nothingNew.applyProblem->contains(cause));
        writeFile(indexPath(), index110(fileName_, package_));

        expectUpdateError([&] { platform::waitFor(fw->downloadUpdates(std::nullopt, [](int) {})); }, cause);
        EXPECT_FALSE(QDir(packagesDir()).exists()) << "nothing is downloaded";
        try {
            platform::waitFor(VelopackUpdateService(fw).downloadAndRestart([](int) {}));
            ADD_FAILURE() << "the install went through";
        } catch (const VelopackUpdateException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Unable to download or apply the update."));
        }

        // The restriction appears between the download and the swap.
        r.lift();
        platform::waitFor(fw->downloadUpdates(std::nullopt, [](int) {}));
        r.apply();
        expectUpdateError([&] { platform::waitFor(fw->updateAndRestart(std::nullopt)); }, cause);
        r.lift();
        EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("veltra-install.json"))),
                  test::installManifest(QStringLiteral("1.0.0")));
        EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("lib/data.txt"))), "old");
        EXPECT_EQ(packagesContent(), QStringList{fileName_}) << "no staging or replaced files";
        EXPECT_EQ(started, 0);
        QDir(packagesDir()).removeRecursively();
    }
}

// Without room for the package and its staging copy beside the installation, the update is not
// offered, and an install that starts anyway downloads nothing.
TEST_F(FeedUpdateFrameworkTest, AnUpdateWithoutRoomOnTheDiskIsNotOffered) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    TmpfsMount mount(root_, QStringLiteral("4m"));  // the 3 MB package fits, not with its staging copy
    ASSERT_TRUE(mount.mounted());
    writeFile(QDir(root_).filePath(QStringLiteral("veltra-install.json")), test::installManifest(QStringLiteral("1.0.0")));
    publish(index110(fileName_, package_));
    FeedUpdateFramework fw(options());
    const FeedInspection found = platform::waitFor(fw.inspect(settings()));
    ASSERT_TRUE(found.newer && found.applyProblem);
    EXPECT_TRUE(found.applyProblem->contains(QStringLiteral("not room"))) << found.applyProblem->toStdString();
    platform::waitFor(fw.initialize(settings()));
    expectUpdateError([&] { platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {})); },
                      QStringLiteral("not room"));
    EXPECT_TRUE(packagesContent().isEmpty());
}

}  // namespace
}  // namespace veltra::platform
