#include "feed_fixture.h"

#include "platform/task_util.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace veltra::platform {
namespace {

mode_t modeOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Release 1.1.0 as a package of an installation tree that `shape` adds to.
class FeedPackageTest : public FeedUpdateFrameworkTest {
protected:
    void SetUp() override {
        FeedUpdateFrameworkTest::SetUp();
        writeFile(QDir(root_).filePath(QStringLiteral("bin/app")), "#!/bin/sh\n", true);
        writeFile(QDir(root_).filePath(QStringLiteral("lib/data.txt")), "old");
    }
    QString tree() const { return QDir(dir_.path()).filePath(QStringLiteral("tree")); }
    void publishTree(const std::function<void(const QString &)> &shape) {
        QDir(tree()).removeRecursively();
        writeFile(QDir(tree()).filePath(QStringLiteral("veltra-install.json")), test::installManifest(QStringLiteral("1.1.0")));
        writeFile(QDir(tree()).filePath(QStringLiteral("bin/app")), "#!/bin/sh\n", true);
        writeFile(QDir(tree()).filePath(QStringLiteral("lib/data.txt")), "new");
        shape(tree());
        package_ = test::tarball(tree(), QDir(dir_.path()).filePath(QStringLiteral("pkg.tar.gz")));
        publish(test::releaseIndex(QStringLiteral("1.1.0"), fileName_, package_));
    }
    FeedUpdateOptions restarting() {
        FeedUpdateOptions o = options();
        o.restartArguments = QStringList{};
        o.endProcess = [this](qint64 pid) { startedPid_ = pid; };
        return o;
    }
    qint64 startedPid_ = 0;
};

// Only regular files and directories are taken from a package: a link, whether symbolic (which
// could point the extraction outside the installation) or hard, or a named pipe refuses the
// whole package before anything is extracted, and the installation stays as it was.
TEST_F(FeedPackageTest, APackageWithAnythingButFilesAndDirectoriesIsRefused) {
    struct Case {
        const char *name;
        std::function<void(const QString &)> add;
        const char *cause;
    };
    const Case cases[] = {
        {"symbolic link", [](const QString &t) { QFile::link(QStringLiteral("/etc"), QDir(t).filePath(QStringLiteral("lib/etc"))); },
         "symbolic link"},
        {"hard link",
         [](const QString &t) {
             ::link(QFile::encodeName(QDir(t).filePath(QStringLiteral("lib/data.txt"))).constData(),
                    QFile::encodeName(QDir(t).filePath(QStringLiteral("lib/again.txt"))).constData());
         },
         "hard link"},
        {"named pipe", [](const QString &t) { ::mkfifo(QFile::encodeName(QDir(t).filePath(QStringLiteral("pipe"))).constData(), 0644); },
         "named pipe"},
    };
    FeedUpdateFramework fw(restarting());
    platform::waitFor(fw.initialize(settings()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        publishTree(c.add);
        platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {}));
        expectUpdateError([&] { platform::waitFor(fw.updateAndRestart(std::nullopt)); }, QString::fromLatin1(c.cause));
        EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("lib/data.txt"))), "old");
        EXPECT_EQ(packagesContent(), QStringList{fileName_}) << "no staging or replaced files";
        EXPECT_EQ(startedPid_, 0);
    }
}

// The installed files get the modes an installation gives, not those in the archive: no
// set-user-id program, nothing writable by others.
TEST_F(FeedPackageTest, ExtractedFilesGetTheInstallationsModes) {
    publishTree([](const QString &t) {
        ::chmod(QFile::encodeName(QDir(t).filePath(QStringLiteral("bin/app"))).constData(), 04777);
        ::chmod(QFile::encodeName(QDir(t).filePath(QStringLiteral("lib/data.txt"))).constData(), 0666);
        ::chmod(QFile::encodeName(QDir(t).filePath(QStringLiteral("lib"))).constData(), 0777);
    });
    FeedUpdateFramework fw(restarting());
    platform::waitFor(fw.initialize(settings()));
    platform::waitFor(fw.downloadUpdates(std::nullopt, [](int) {}));
    platform::waitFor(fw.updateAndRestart(std::nullopt));
    ASSERT_GT(startedPid_, 0);
    EXPECT_EQ(readFile(QDir(root_).filePath(QStringLiteral("lib/data.txt"))), "new");
    EXPECT_EQ(modeOf(QDir(root_).filePath(QStringLiteral("bin/app"))), mode_t(0755));
    EXPECT_EQ(modeOf(QDir(root_).filePath(QStringLiteral("lib/data.txt"))), mode_t(0644));
    EXPECT_EQ(modeOf(QDir(root_).filePath(QStringLiteral("lib"))), mode_t(0755));
    EXPECT_EQ(modeOf(QDir(root_).filePath(QStringLiteral("veltra-install.json"))), mode_t(0644));
}

}  // namespace
}  // namespace veltra::platform
