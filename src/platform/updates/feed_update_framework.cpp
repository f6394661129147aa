#include "platform/updates/feed_update_framework.h"

#include "platform/address_rules.h"
#include "platform/updates/feed_transfer.h"
#include "platform/updates/minisign_signature.h"
#include "platform/updates/package_archive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace veltra::platform {

namespace {

QString quoted(const QString &s) { return QStringLiteral("\"%1\"").arg(s); }

bool isInstallerHook(const QString &arg) {
    static const QStringList hooks = {QStringLiteral("--veloapp-install"), QStringLiteral("--veloapp-updated"),
                                      QStringLiteral("--veloapp-obsolete"), QStringLiteral("--veloapp-uninstall")};
    // Case and surrounding blanks are ignored. updateAndRestart uses this to keep hook arguments
    // of the current run from being handed to the restarted program.
    return hooks.contains(arg.trimmed().toLower());
}

void checkChannel(const std::optional<QString> &channel) {
    if (!channel || channel->isEmpty()) return;
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!safe.match(*channel).hasMatch() || *channel == QStringLiteral(".") || *channel == QStringLiteral(".."))
        throw UpdateError(QStringLiteral("The update channel %1 is not a valid channel name").arg(quoted(*channel)));
}

QString channelOf(const FeedSettings &settings) {
    return settings.channel && !settings.channel->isEmpty() ? *settings.channel : defaultUpdateChannel();
}

// Digest the feed publishes for an asset: SHA-256 when given, else SHA-1.
struct ExpectedDigest {
    QCryptographicHash::Algorithm algorithm;
    // Compared with the lowercase output of toHex, so it has to be lowercase as well.
    QString hex;
    QString name;
};

ExpectedDigest expectedDigest(const ReleaseAsset &asset) {
    if (!asset.sha256.isEmpty()) return {QCryptographicHash::Sha256, asset.sha256, QStringLiteral("SHA-256")};
    if (!asset.sha1.isEmpty()) return {QCryptographicHash::Sha1, asset.sha1, QStringLiteral("SHA-1")};
    throw UpdateError(QStringLiteral("The update feed publishes no digest for %1, so it cannot be verified")
                          .arg(asset.fileName));
}

// Empty when the file matches the asset's size and digest, else what is wrong.
QString verifyFile(const QString &path, const ReleaseAsset &asset) {
    // Throws for an asset without a digest, before the file is even opened.
    const ExpectedDigest digest = expectedDigest(asset);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("Cannot read the downloaded package %1").arg(path);
    // A size of 0 or less counts as unknown and skips this check; the digest then decides alone. A
    // known size finds a truncated file without hashing it.
    if (asset.size > 0 && f.size() != asset.size)
        return QStringLiteral("Size mismatch for %1: %2 bytes instead of %3")
            .arg(asset.fileName)
            .arg(f.size())
            .arg(asset.size);
    QCryptographicHash hash(digest.algorithm);
    if (!hash.addData(&f)) return QStringLiteral("Cannot read the downloaded package %1").arg(path);
    if (QString::fromLatin1(hash.result().toHex()) != digest.hex)
        return QStringLiteral("Checksum mismatch for %1: the package does not match the feed's %2 digest")
            .arg(asset.fileName, digest.name);
    return {};
}

QCoro::Task<QString> verifyFileAsync(QString path, ReleaseAsset asset) {
    // An exception inside the worker would reach us wrapped; carry the error as text instead.
    auto work = [path, asset]() -> QString {
        try {
            return verifyFile(path, asset);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    };
    // Hashing a large package takes a while, so it runs on a pool thread and leaves the caller's
    // event loop free. The lambda holds its own copies of path and asset.
    QFuture<QString> future = QtConcurrent::run(work);
    co_return co_await future;
}

bool isSafeFileName(const QString &name) {
    // The name is later appended to the packages directory and to the feed location, so it must be
    // a single component: with a separator or as "..", it would point elsewhere.
    return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") && !name.contains(u'/') &&
           !name.contains(u'\\');
}

bool removePath(const QString &path) {
    QFileInfo fi(path);
    // isDir follows links, so a link to a directory is sorted out here and removed as a link,
    // leaving the directory it points to untouched.
    if (fi.isDir() && !fi.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

QUrl fileUrl(const FeedUpdateFramework::FeedLocation &location, const QString &fileName) {
    QUrl url = location.baseUrl;
    url.setPath(url.path() + fileName);
    return url;
}

}  // namespace

FeedUpdateFramework::FeedUpdateFramework(Options options)
    : options_(std::move(options)), context_(std::make_unique<QObject>()) {}

FeedUpdateFramework::~FeedUpdateFramework() = default;

bool FeedUpdateFramework::isAllowedRemoteUrl(const QUrl &url) { return isHttpsOrLoopbackHttp(url); }

FeedUpdateFramework::FeedLocation FeedUpdateFramework::parseFeedLocation(const QString &location) {
    const QString text = location.trimmed();
    if (text.isEmpty()) throw UpdateError("No update feed location is configured");
    FeedLocation feed;
    // Text without a scheme is a directory, resolved against the working directory: "feeds/stable"
    // under /srv becomes /srv/feeds/stable.
    if (!text.contains(QStringLiteral("://"))) {
        feed.isLocal = true;
        feed.directory = QDir::cleanPath(QDir(text).absolutePath());
        return feed;
    }
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) throw UpdateError(QStringLiteral("The update feed location is not a valid address"));
    if (url.isLocalFile()) {
        feed.isLocal = true;
        feed.directory = QDir::cleanPath(url.toLocalFile());
        return feed;
    }
    if (!isAllowedRemoteUrl(url))
        throw UpdateError(QStringLiteral("The update feed must be an https address or a local directory; http is "
                                         "accepted only for a loopback host"));
    // fileUrl appends the file name directly to this path. Without the slash, /updates and a file
    // a.json would give /updatesa.json.
    if (!url.path().endsWith(u'/')) url.setPath(url.path() + u'/');
    url.setFragment({});
    feed.baseUrl = url;
    return feed;
}

QCoro::Task<> FeedUpdateFramework::initialize(FeedSettings settings) {
    parseFeedLocation(settings.feedLocation);
    checkChannel(settings.channel);
    if (settings.channel && settings.channel->isEmpty()) settings.channel.reset();
    settings_ = std::move(settings);
    // Leftovers of an earlier update (the replaced files) go once the new version runs.
    try {
        removeLeftovers(installation().root);
    } catch (const UpdateError &) {
        // Not an installation: nothing to clean.
    }
    co_return;
}

QString FeedUpdateFramework::installRoot() const {
    if (!options_.installRoot.isEmpty()) return QDir::cleanPath(QDir(options_.installRoot).absolutePath());
    // By default the program is expected one level below the root: a program in /opt/app/bin gives
    // /opt/app.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("..")));
}

Installation FeedUpdateFramework::installation() const { return Installation::read(installRoot()); }

QString FeedUpdateFramework::currentVersion() { return installation().version; }

FeedSettings FeedUpdateFramework::settingsFor(const std::optional<QString> &channel) const {
    if (!settings_) throw UpdateError("The update framework has not been initialised with a feed");
    FeedSettings settings = *settings_;
    if (channel && !channel->isEmpty()) settings.channel = channel;
    return settings;
}

QNetworkAccessManager &FeedUpdateFramework::network() {
    // Created at the first HTTP request, so a local feed never needs it.
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        // Each redirect is checked against the feed rule before it is followed.
        network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    return *network_;
}

QCoro::Task<QByteArray> FeedUpdateFramework::fetchFeedFile(FeedLocation location, QString fileName, qint64 maxBytes,
                                                           QDeadlineTimer deadline) {
    if (location.isLocal) {
        auto reading = readLocalFile(QDir(location.directory).filePath(fileName), maxBytes);
        co_return co_await std::move(reading);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const TransferLimits limits{maxBytes, options_.inactivityTimeoutMs, deadline};
    const std::function<bool(const QUrl &)> allowed = &FeedUpdateFramework::isAllowedRemoteUrl;
    const std::function<void(qint64, qint64)> ignore = [](qint64, qint64) {};
    auto transfer = httpTransfer(network(), fileUrl(location, fileName), &buffer, limits, allowed, ignore);
    co_await std::move(transfer);
    co_return buffer.data();
}

QCoro::Task<FeedUpdateFramework::Index> FeedUpdateFramework::readIndex(FeedSettings settings, Installation inst,
                                                                      FeedInspection *facts) {
    checkChannel(settings.channel);
    Index index{parseFeedLocation(settings.feedLocation), std::nullopt};
    const QDeadlineTimer deadline(options_.checkDeadlineMs);
    const QString indexName = releaseIndexFileName(channelOf(settings));
    auto fetching = fetchFeedFile(index.location, indexName, maxIndexBytes, deadline);
    const QByteArray json = co_await std::move(fetching);
    facts->reachable = true;
    facts->signatureRequired = !settings.publicKey.trimmed().isEmpty();
    if (facts->signatureRequired) {
        const MinisignKey key = MinisignKey::fromBase64(settings.publicKey.trimmed());
        const QString signatureName = indexName + QStringLiteral(".minisig");
        QByteArray signature;
        try {
            auto fetchingSignature = fetchFeedFile(index.location, signatureName, maxSignatureBytes, deadline);
            signature = co_await std::move(fetchingSignature);
        } catch (const FeedFileMissing &) {
            throw SignatureError(QStringLiteral("The update feed has no signature file %1").arg(signatureName));
        }
        // Over the exact bytes received: an index changed after signing does not count.
        key.verify(json, signature);
        facts->signatureGood = true;
    }
    const auto assets = parseReleaseFeed(json);
    index.newer = newestRelease(assets, inst.packageId, inst.semanticVersion);
    co_return index;
}

QCoro::Task<FeedInspection> FeedUpdateFramework::inspect(FeedSettings settings) {
    FeedInspection facts;
    facts.signatureRequired = !settings.publicKey.trimmed().isEmpty();
    std::optional<Installation> inst;
    try {
        inst = installation();
        facts.installedVersion = inst->version;
    } catch (const UpdateError &e) {
        facts.notUpdatable = QString::fromUtf8(e.what());
        co_return facts;
    }
    if (!inst->managedBy.isEmpty()) {
        facts.notUpdatable = *inst->replaceProblem();
        co_return facts;
    }
    try {
        auto reading = readIndex(settings, *inst, &facts);
        const Index index = co_await std::move(reading);
        facts.newer = index.newer;
    } catch (const SignatureError &e) {
        facts.signatureProblem = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        facts.feedProblem = QString::fromUtf8(e.what());
    }
    // Said even without a release to apply, so IT learns it before one is published.
    facts.applyProblem = facts.newer ? inst->applyProblem(*facts.newer) : inst->replaceProblem();
    co_return facts;
}

QCoro::Task<std::optional<UpdateInfo>> FeedUpdateFramework::latestUpdate(std::optional<QString> channel) {
    const Installation inst = installation();
    if (!inst.managedBy.isEmpty()) co_return std::nullopt;  // its package tools bring updates
    FeedInspection facts;
    auto reading = readIndex(settingsFor(channel), inst, &facts);
    const Index index = co_await std::move(reading);
    if (!index.newer) co_return std::nullopt;
    co_return UpdateInfo{*index.newer};
}

QCoro::Task<> FeedUpdateFramework::downloadUpdates(std::optional<QString> channel, std::function<void(int)> onProgress) {
    const Installation inst = installation();
    if (auto problem = inst.replaceProblem()) throw UpdateError(*problem);
    FeedInspection facts;
    auto reading = readIndex(settingsFor(channel), inst, &facts);
    const Index index = co_await std::move(reading);
    if (!index.newer) throw UpdateError("The update feed offers no newer release to download");
    const ReleaseAsset asset = *index.newer;
    if (!isSafeFileName(asset.fileName))
        throw UpdateError(QStringLiteral("The update feed names an unusable package file %1").arg(quoted(asset.fileName)));
    expectedDigest(asset);  // a package that cannot be verified is not even downloaded
    if (auto problem = inst.applyProblem(asset)) throw UpdateError(*problem);

    QDir packages(inst.packagesDir());
    if (!packages.mkpath(QStringLiteral(".")))
        throw UpdateError(QStringLiteral("Cannot create the update staging directory %1").arg(packages.path()));
    const QString target = packages.filePath(asset.fileName);
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);

    int last = -1;
    const std::function<void(qint64, qint64)> reportBytes = [&last, &onProgress](qint64 received, qint64 total) {
        if (total <= 0) return;
        const int percent = int(received * 100 / total);
        if (percent == last) return;
        last = percent;
        if (onProgress) onProgress(percent);
    };
    try {
        // The download stops as soon as it passes the size the index gives.
        if (index.location.isLocal) {
            const QString source = QDir(index.location.directory).filePath(asset.fileName);
            auto relay = std::make_shared<ProgressRelay>(context_.get(), reportBytes);
            auto copying = copyLocalFile(source, partial, asset.size, relay);
            co_await std::move(copying);
        } else {
            QFile out(partial);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw UpdateError(QStringLiteral("Cannot write the update package to %1").arg(partial));
            const TransferLimits limits{asset.size, options_.inactivityTimeoutMs, QDeadlineTimer(QDeadlineTimer::Forever)};
            const std::function<bool(const QUrl &)> allowed = &FeedUpdateFramework::isAllowedRemoteUrl;
            auto transfer = httpTransfer(network(), fileUrl(index.location, asset.fileName), &out, limits, allowed,
                                         reportBytes);
            co_await std::move(transfer);
            if (!out.flush()) throw UpdateError(QStringLiteral("Cannot write the update package to %1").arg(partial));
        }
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    const QString problem = co_await verifyFileAsync(partial, asset);
    if (!problem.isEmpty()) {
        QFile::remove(partial);
        throw UpdateError(problem);
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw UpdateError(QStringLiteral("Cannot store the update package at %1").arg(target));
    }
    downloaded_ = Downloaded{asset, target};
}

QString FeedUpdateFramework::executablePath() const {
    if (!options_.executable.isEmpty()) return QDir::cleanPath(QFileInfo(options_.executable).absoluteFilePath());
    return QDir::cleanPath(QCoreApplication::applicationFilePath());
}

QCoro::Task<> FeedUpdateFramework::updateAndRestart(std::optional<QString>) {
    const Installation inst = installation();
    if (auto problem = inst.replaceProblem()) throw UpdateError(*problem);
    if (!downloaded_) throw UpdateError("No verified update package has been downloaded");
    const Downloaded package = *downloaded_;
    const auto newVersion = SemanticVersion::parse(package.asset.version);
    if (!newVersion || !(inst.semanticVersion < *newVersion))
        throw UpdateError("The downloaded package is not newer than the installed version");
    // The file could have changed since it was downloaded; it is never applied unverified.
    if (const QString problem = co_await verifyFileAsync(package.path, package.asset); !problem.isEmpty()) {
        QFile::remove(package.path);
        downloaded_.reset();
        throw UpdateError(problem);
    }

    const QDir root(inst.root);
    const QString relativeExe = root.relativeFilePath(executablePath());
    if (relativeExe.startsWith(QStringLiteral("..")) || QDir::isAbsolutePath(relativeExe))
        throw UpdateError(QStringLiteral("The running program is not inside the installation %1").arg(inst.root));

    const QDir packages(inst.packagesDir());
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString staging = packages.filePath(QStringLiteral("staging-%1-%2").arg(package.asset.version, stamp));
    const QString backup = packages.filePath(QStringLiteral("replaced-%1-%2").arg(inst.version, stamp));
    if (!QDir().mkpath(staging) || !QDir().mkpath(backup))
        throw UpdateError(QStringLiteral("Cannot create the update staging directory %1").arg(packages.path()));
    try {
        auto extracting = extractPackage(package.path, staging);
        co_await std::move(extracting);
        // The package must be an installation of the offered version with the same program.
        const Installation staged = Installation::read(staging);
        if (staged.semanticVersion.compare(*newVersion) != 0)
            throw UpdateError(QStringLiteral("The update package holds version %1 instead of %2")
                                  .arg(staged.version, package.asset.version));
        if (!QFileInfo(QDir(staging).filePath(relativeExe)).isExecutable())
            throw UpdateError(QStringLiteral("The update package has no program %1").arg(relativeExe));
    } catch (...) {
        QDir(staging).removeRecursively();
        QDir(backup).removeRecursively();
        throw;
    }

    // Each rename is atomic; a failure halfway puts everything back. The running process keeps
    // the files it has open.
    QStringList movedOut, movedIn;
    auto rollback = [&] {
        for (auto it = movedIn.crbegin(); it != movedIn.crend(); ++it)
            QDir().rename(root.filePath(*it), QDir(staging).filePath(*it));
        for (auto it = movedOut.crbegin(); it != movedOut.crend(); ++it)
            QDir().rename(QDir(backup).filePath(*it), root.filePath(*it));
        QDir(staging).removeRecursively();
    };
    const auto filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QString &name : root.entryList(filter)) {
        if (name == QString::fromLatin1(packagesDirName)) continue;
        if (!QDir().rename(root.filePath(name), QDir(backup).filePath(name))) {
            rollback();
            throw UpdateError(QStringLiteral("Cannot move the installed %1 aside").arg(name));
        }
        movedOut << name;
    }
    for (const QString &name : QDir(staging).entryList(filter)) {
        if (name == QString::fromLatin1(packagesDirName)) continue;
        if (!QDir().rename(QDir(staging).filePath(name), root.filePath(name))) {
            rollback();
            throw UpdateError(QStringLiteral("Cannot put the new %1 in place").arg(name));
        }
        movedIn << name;
    }
    QDir(staging).removeRecursively();
    QFile::remove(package.path);
    downloaded_.reset();

    const QString program = root.filePath(relativeExe);
    try {
        const QStringList hookArgs{QString::fromLatin1(updatedHook)};
        co_await runTool(program, hookArgs, 30000);
    } catch (const UpdateError &e) {
        // The new files are in place either way; the hook only lets the new version prepare.
        qDebug().noquote() << QStringLiteral("Update hook of the new version failed: ") + QString::fromUtf8(e.what());
    }
    QStringList arguments;
    if (options_.restartArguments) {
        arguments = *options_.restartArguments;
    } else {
        for (const QString &a : QCoreApplication::arguments().mid(1))
            if (!isInstallerHook(a)) arguments << a;
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QDir::currentPath(), &pid))
        throw UpdateError(QStringLiteral("The new version was installed but could not be started: %1").arg(program));
    if (options_.endProcess) options_.endProcess(pid);
    else QCoreApplication::exit(0);
}

void FeedUpdateFramework::removeLeftovers(const QString &root) const {
    QDir packages(QDir(root).filePath(QString::fromLatin1(packagesDirName)));
    if (!packages.exists()) return;
    // Verified packages match none of the patterns below and are kept. An entry that cannot be
    // removed is passed over and tried again at the next initialize.
    const auto entries = packages.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : entries)
        if (name.startsWith(QStringLiteral("replaced-")) || name.startsWith(QStringLiteral("staging-")) ||
            name.endsWith(QStringLiteral(".partial")))
            removePath(packages.filePath(name));
}

std::shared_ptr<UpdateFramework> UpdateFramework::instance() {
    // Created at the first call and shared by all callers, so the feed set by one and the package
    // downloaded by another are seen by everyone.
    static const std::shared_ptr<UpdateFramework> framework = std::make_shared<FeedUpdateFramework>();
    return framework;
}

}  // namespace veltra::platform
