#include "feed_fixture.h"

#include <QRandomGenerator>

namespace veltra::platform {

void FeedUpdateFrameworkTest::SetUp() {
    root_ = QDir(dir_.path()).filePath(QStringLiteral("install"));
    feedDir_ = QDir(dir_.path()).filePath(QStringLiteral("feed"));
    QDir().mkpath(feedDir_);
    writeFile(QDir(root_).filePath(QStringLiteral("veltra-install.json")), test::installManifest(QStringLiteral("1.0.0")));
    package_.resize(3 * 1024 * 1024 + 17);
    for (auto &c : package_) c = char(QRandomGenerator::global()->generate());
}

FeedUpdateOptions FeedUpdateFrameworkTest::options() const {
    FeedUpdateOptions o;
    o.installRoot = root_;
    o.executable = QDir(root_).filePath(QStringLiteral("bin/app"));
    return o;
}

FeedSettings FeedUpdateFrameworkTest::settings(const QString &location, const QString &publicKey) const {
    return FeedSettings{std::nullopt, location.isEmpty() ? feedDir_ : location, publicKey};
}

QStringList FeedUpdateFrameworkTest::packagesContent() const {
    return QDir(packagesDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QString FeedUpdateFrameworkTest::indexPath(const QString &channel) const {
    return QDir(feedDir_).filePath(QStringLiteral("releases.%1.json").arg(channel));
}

void FeedUpdateFrameworkTest::publish(const QByteArray &index, const QString &channel) {
    writeFile(indexPath(channel), index);
    writeFile(QDir(feedDir_).filePath(fileName_), package_);
}

void FeedUpdateFrameworkTest::publishInstallation(const char *manifestVersion, const QByteArray &program) {
    const QString version = QString::fromLatin1(manifestVersion);
    const QString tree = QDir(dir_.path()).filePath(QStringLiteral("tree-") + version);
    writeFile(QDir(tree).filePath(QStringLiteral("veltra-install.json")), test::installManifest(version));
    writeFile(QDir(tree).filePath(QStringLiteral("bin/app")), program, true);
    writeFile(QDir(tree).filePath(QStringLiteral("lib/data.txt")), "new");
    package_ = test::tarball(tree, QDir(dir_.path()).filePath(QStringLiteral("pkg.tar.gz")));
    publish(test::releaseIndex(QStringLiteral("1.1.0"), fileName_, package_));
}

QString FeedUpdateFrameworkTest::serveFeedDirectory(test::FakeHttpServer &server) const {
    server.fallback = {404, std::nullopt, "missing"};
    for (const QString &name : QDir(feedDir_).entryList(QDir::Files))
        server.answers["/updates/" + name.toUtf8()] = {200, std::nullopt, readFile(QDir(feedDir_).filePath(name))};
    return server.baseUrl() + QStringLiteral("/updates");
}

void expectUpdateError(const std::function<void()> &step, const QString &cause) {
    try {
        step();
        ADD_FAILURE() << "no failure; expected: " << cause.toStdString();
    } catch (const UpdateError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(cause)) << e.what() << " does not say " << cause.toStdString();
    }
}

}  // namespace veltra::platform
