/*
 * Updates an installed program from a feed, either a local directory or an HTTP address: it finds
 * a newer release, downloads and verifies the package, swaps the files and starts the new version.
 * initialize must come first, since it sets the feed that the lookups read. downloadUpdates leaves
 * a verified package in the installation's packages directory and records it in downloaded_, which
 * updateAndRestart requires and checks again. The installed version is read anew from the manifest
 * for each operation. File copies and hashing run on Qt's global thread pool.
 */
#include "platform/updates/feed_update_framework.h"

#include "platform/address_rules.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QBuffer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace veltra::platform {

namespace {

// Also sets how often a local copy reports progress: a package of 1 MiB is read in four chunks and
// gives four reports.
constexpr qint64 chunkSize = 256 * 1024;

QString quoted(const QString &s) { return QStringLiteral("\"%1\"").arg(s); }

bool isInstallerHook(const QString &arg) {
    static const QStringList hooks = {QStringLiteral("--veloapp-install"), QStringLiteral("--veloapp-updated"),
                                      QStringLiteral("--veloapp-obsolete"), QStringLiteral("--veloapp-uninstall")};
    // Case and surrounding blanks are ignored. updateAndRestart uses this to keep hook arguments
    // of the current run from being handed to the restarted program.
    return hooks.contains(arg.trimmed().toLower());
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

QString httpFailure(QNetworkReply *reply) {
    // Without any HTTP answer, as after a refused connection, the attribute is missing and status
    // becomes 0, which leads to the network error text at the end.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // User info and query can carry credentials, so they are left out of text that may be shown or
    // logged.
    const QString url = reply->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    if (status == 404) return QStringLiteral("Update server answered HTTP 404 (not found) for %1").arg(url);
    if (status >= 400) return QStringLiteral("Update server answered HTTP %1 for %2").arg(status).arg(url);
    return QStringLiteral("Network error while fetching %1: %2").arg(url, reply->errorString());
}

bool removePath(const QString &path) {
    QFileInfo fi(path);
    // isDir follows links, so a link to a directory is sorted out here and removed as a link,
    // leaving the directory it points to untouched.
    if (fi.isDir() && !fi.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Tar member names must stay inside the extraction directory.
bool isSafeMemberName(const QString &name) {
    if (name.startsWith(u'/')) return false;
    const auto parts = name.split(u'/', Qt::SkipEmptyParts);
    // Whole components are compared: "lib/../../x" is refused, while "lib/a..b" passes. Any ".."
    // is refused, even one that would still end inside the directory.
    return std::none_of(parts.begin(), parts.end(), [](const QString &p) { return p == QStringLiteral(".."); });
}

QCoro::Task<QByteArray> runTool(QString program, QStringList args, int timeoutMs) {
    QProcess process;
    // Standard output is the result and standard error goes into the failure text, so the two must
    // not be mixed.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const bool started = co_await qCoro(process).start(program, args);
    if (!started) throw UpdateError(QStringLiteral("Cannot run %1").arg(program));
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (!finished) {
        process.kill();
        // Gives the killed process up to two seconds to end before the QProcess object is
        // destroyed.
        process.waitForFinished(2000);
        throw UpdateError(QStringLiteral("%1 did not finish in time").arg(program));
    }
    // A crash and a nonzero exit code are both failures; output is returned only for a normal exit
    // with code 0.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw UpdateError(QStringLiteral("%1 failed: %2")
                              .arg(program, QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
    co_return process.readAllStandardOutput();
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

QCoro::Task<> FeedUpdateFramework::initialize(std::optional<QString> channel, QString feedLocation) {
    // Parsed into a local and stored only after the channel has passed too, so a rejected call
    // leaves the earlier feed and channel in force.
    FeedLocation feed = parseFeedLocation(feedLocation);
    if (channel && !channel->isEmpty()) {
        static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9._-]+$"));
        // The channel becomes part of the index file's name, so separators are excluded. The
        // pattern permits dots, which is why "." and ".." need their own test.
        if (!safe.match(*channel).hasMatch() || *channel == QStringLiteral(".") || *channel == QStringLiteral(".."))
            throw UpdateError(QStringLiteral("The update channel %1 is not a valid channel name").arg(quoted(*channel)));
    }
    feed_ = std::move(feed);
    // An empty channel counts as none, and resolveChannel then falls back to the default.
    channel_ = channel && !channel->isEmpty() ? channel : std::nullopt;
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

FeedUpdateFramework::Installation FeedUpdateFramework::installation() const {
    const QString root = installRoot();
    QFile manifest(QDir(root).filePath(QString::fromLatin1(manifestFileName)));
    if (!manifest.exists())
        throw UpdateError(QStringLiteral("Not installed: %1 has no %2, so this is a development build, not an "
                                         "installation")
                              .arg(root, QString::fromLatin1(manifestFileName)));
    if (!manifest.open(QIODevice::ReadOnly))
        throw UpdateError(QStringLiteral("Cannot read the installation manifest %1").arg(manifest.fileName()));
    const QByteArray bytes = manifest.readAll();
    // The last argument turns off exceptions. Broken JSON gives a value that is no object, the
    // fields stay empty, and the version check below reports the manifest.
    const auto doc = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    Installation inst;
    inst.root = root;
    if (doc.is_object()) {
        if (auto v = doc.find("Version"); v != doc.end() && v->is_string())
            inst.version = QString::fromStdString(v->get<std::string>());
        if (auto p = doc.find("PackageId"); p != doc.end() && p->is_string())
            inst.packageId = QString::fromStdString(p->get<std::string>());
        if (auto m = doc.find("ManagedBy"); m != doc.end() && m->is_string())
            inst.managedBy = QString::fromStdString(m->get<std::string>());
    }
    const auto semantic = SemanticVersion::parse(inst.version);
    if (!semantic)
        throw UpdateError(QStringLiteral("The installation manifest %1 has no valid \"Version\"").arg(manifest.fileName()));
    // Without a valid version nothing could be compared with the feed, so no Installation is ever
    // returned without one. PackageId and ManagedBy may be missing and are then empty.
    inst.semanticVersion = *semantic;
    return inst;
}

QString FeedUpdateFramework::currentVersion() { return installation().version; }

// The update swaps the installation's top-level entries by renaming them. On files that belong
// to a package manager, or to another user (an installation made as root, say), that would stop
// halfway, so it is refused before anything is downloaded or moved. Owner and write bit are
// checked explicitly, not by trying: root may write anywhere, yet must not take over another
// user's installation.
void FeedUpdateFramework::ensureReplaceable(const Installation &inst) const {
    if (!inst.managedBy.isEmpty())
        throw UpdateError(QStringLiteral("The installation %1 belongs to the package manager %2 and is updated with "
                                         "the package tools, not through the update feed")
                              .arg(inst.root, quoted(inst.managedBy)));
    const QDir root(inst.root);
    QStringList paths{inst.root};
    // Only the top level is listed, as only these entries are renamed. Hidden and System bring in
    // dot files and broken links, which the swap moves as well.
    for (const QString &name : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        paths << root.filePath(name);
    const uid_t user = ::geteuid();
    for (const QString &path : paths) {
        struct stat st {};
        // lstat looks at a link itself, not at its target, because the rename moves the link.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            throw UpdateError(QStringLiteral("Cannot inspect %1 of the installation").arg(path));
        if (st.st_uid != user)
            throw UpdateError(QStringLiteral("The installation %1 cannot be updated by this user: %2 belongs to user "
                                             "id %3")
                                  .arg(inst.root, path)
                                  .arg(st.st_uid));
        // Renaming needs write permission on the directories involved, not on a plain file: a file
        // with mode 0444 passes, a directory with mode 0555 does not.
        if (S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR))
            throw UpdateError(QStringLiteral("The installation %1 cannot be updated: %2 is read-only").arg(inst.root, path));
    }
}

QString FeedUpdateFramework::resolveChannel(const std::optional<QString> &channel) const {
    // The channel of the call wins over the one given to initialize, and that one over the
    // default.
    if (channel && !channel->isEmpty()) return *channel;
    if (channel_) return *channel_;
    return defaultUpdateChannel();
}

const FeedUpdateFramework::FeedLocation &FeedUpdateFramework::feed() const {
    if (!feed_) throw UpdateError("The update framework has not been initialised with a feed");
    return *feed_;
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

QCoro::Task<QByteArray> FeedUpdateFramework::fetchFeedFile(const QString &fileName) {
    // A copy, because it is used around a suspension, during which initialize could replace feed_.
    const FeedLocation location = feed();
    if (location.isLocal) {
        const QString path = QDir(location.directory).filePath(fileName);
        auto work = [path]() -> std::optional<QByteArray> {
            QFile f(path);
            // nullopt means the file could not be opened; an empty file is returned as empty bytes
            // and left to the feed parser.
            if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
            return f.readAll();
        };
        QFuture<std::optional<QByteArray>> future = QtConcurrent::run(work);
        const std::optional<QByteArray> bytes = co_await future;
        if (!bytes) throw UpdateError(QStringLiteral("Update feed file not found: %1").arg(path));
        co_return *bytes;
    }
    // The buffer lives in this coroutine's frame and so outlasts the transfer that writes to it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QUrl url = fileUrl(fileName);
    const std::function<void(qint64, qint64)> ignore = [](qint64, qint64) {};
    co_await httpTransfer(url, &buffer, 0, ignore);
    co_return buffer.data();
}

QUrl FeedUpdateFramework::fileUrl(const QString &fileName) const {
    QUrl url = feed().baseUrl;
    // Only the path changes, so a query in the feed address is sent with each file request. This
    // is meant for remote feeds; a local one has no baseUrl.
    url.setPath(url.path() + fileName);
    return url;
}

QCoro::Task<> FeedUpdateFramework::httpTransfer(QUrl url, QIODevice *sink, qint64 expectedSize,
                                                std::function<void(qint64, qint64)> onBytes) {
    QNetworkRequest request(url);
    // Bypasses any cache, so that an outdated index cannot hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = network().get(request);
    QString failure;
    bool timedOut = false;
    qint64 received = 0;
    QTimer idle;
    idle.setSingleShot(true);
    // The limit is on silence, not on the whole transfer: each arriving block restarts the timer,
    // so a slow but steady download may take any time.
    idle.setInterval(options_.inactivityTimeoutMs);
    // Aborts are queued: an abort finishes the reply at once, which would resume this coroutine
    // (and end its frame) inside the very handler that asked for it.
    auto abortLater = [reply] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); };
    QObject::connect(&idle, &QTimer::timeout, reply, [&] {
        timedOut = true;
        abortLater();
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl &target) {
        if (isAllowedRemoteUrl(target)) {
            emit reply->redirectAllowed();
        } else {
            failure = QStringLiteral("The update server redirected to an address that is not allowed: %1")
                          .arg(target.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
            abortLater();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        idle.start();
        // The data is read even after a failure, then dropped, since the queued abort may not have
        // run yet.
        const QByteArray data = reply->readAll();
        if (!failure.isEmpty()) return;
        if (sink->write(data) != data.size()) {
            failure = QStringLiteral("Cannot write the downloaded data: %1").arg(sink->errorString());
            abortLater();
            return;
        }
        received += data.size();
        qint64 total = expectedSize;
        // Without a size from the feed the server's Content-Length is used. If that is missing as
        // well, total is 0 and downloadUpdates reports no percentage.
        if (total <= 0) total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        onBytes(received, total);
    });
    idle.start();
    // finished is emitted once; waiting for it after it has passed would never end.
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    idle.stop();
    // The handlers refer to locals of this frame, so they are cut off before it ends. deleteLater
    // takes effect only in the event loop, so reply can still be read below.
    reply->disconnect();
    reply->deleteLater();
    // The order matters: an abort also sets an error on the reply, so the timeout and the recorded
    // failure are reported before the generic network error.
    if (timedOut)
        throw UpdateError(QStringLiteral("Network timeout: the update server sent nothing for %1 seconds (%2)")
                              .arg(options_.inactivityTimeoutMs / 1000)
                              .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    if (!failure.isEmpty()) throw UpdateError(failure);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body of an error page has already gone into the sink by now. The exception is what tells
    // callers to discard it.
    if (reply->error() != QNetworkReply::NoError || status != 200) throw UpdateError(httpFailure(reply));
}

QCoro::Task<> FeedUpdateFramework::copyLocalFile(QString source, QString target, qint64 expectedSize,
                                                 std::function<void(qint64, qint64)> onBytes) {
    // Progress crosses from the worker by queued calls; once the copy is over they are ignored.
    auto listener = std::make_shared<std::function<void(qint64, qint64)>>(std::move(onBytes));
    QObject *context = context_.get();
    auto work = [source, target, expectedSize, listener, context]() -> QString {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("Update package not found: %1").arg(source);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("Cannot write the update package to %1").arg(target);
        // When the feed gives no size, the source file's own size serves for the progress.
        const qint64 total = expectedSize > 0 ? expectedSize : in.size();
        qint64 copied = 0;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(chunkSize);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                return QStringLiteral("Cannot read the update package %1").arg(source);
            if (out.write(chunk) != chunk.size()) return QStringLiteral("Cannot write the update package to %1").arg(target);
            copied += chunk.size();
            // Posted to context's thread instead of being called here, so the progress callback
            // never runs on the pool thread.
            QMetaObject::invokeMethod(
                context, [listener, copied, total] { if (*listener) (*listener)(copied, total); }, Qt::QueuedConnection);
        }
        return {};
    };
    QFuture<QString> future = QtConcurrent::run(work);
    const QString problem = co_await future;
    // The worker's reports were queued before its completion, so they have all arrived.
    *listener = nullptr;
    if (!problem.isEmpty()) throw UpdateError(problem);
}

QCoro::Task<std::optional<ReleaseAsset>> FeedUpdateFramework::findNewest(const std::optional<QString> &channel,
                                                                          const Installation &inst) {
    // channel and inst are references used across a suspension point; both callers await this at
    // once with objects held in their own frames.
    const QString indexName = releaseIndexFileName(resolveChannel(channel));
    const QByteArray json = co_await fetchFeedFile(indexName);
    const auto assets = parseReleaseFeed(json);
    co_return newestRelease(assets, inst.packageId, inst.semanticVersion);
}

QCoro::Task<std::optional<UpdateInfo>> FeedUpdateFramework::latestUpdate(std::optional<QString> channel) {
    const Installation inst = installation();
    if (!inst.managedBy.isEmpty()) co_return std::nullopt;  // its package tools bring updates
    // Called only for its exception: a framework without a feed fails here, before a lookup
    // starts.
    feed();
    const auto newest = co_await findNewest(channel, inst);
    if (!newest) co_return std::nullopt;
    co_return UpdateInfo{*newest};
}

QCoro::Task<> FeedUpdateFramework::downloadUpdates(std::optional<QString> channel, std::function<void(int)> onProgress) {
    const Installation inst = installation();
    // Comes before any network access, so an installation that cannot be replaced costs no
    // download.
    ensureReplaceable(inst);
    feed();
    const auto newest = co_await findNewest(channel, inst);
    if (!newest) throw UpdateError("The update feed offers no newer release to download");
    const ReleaseAsset asset = *newest;
    if (!isSafeFileName(asset.fileName))
        throw UpdateError(QStringLiteral("The update feed names an unusable package file %1").arg(quoted(asset.fileName)));
    expectedDigest(asset);  // a package that cannot be verified is not even downloaded

    QDir packages(QDir(inst.root).filePath(QString::fromLatin1(packagesDirName)));
    if (!packages.mkpath(QStringLiteral(".")))
        throw UpdateError(QStringLiteral("Cannot create the update staging directory %1").arg(packages.path()));
    const QString target = packages.filePath(asset.fileName);
    // The data arrives under another name, and the final name appears only after verification. An
    // interrupted download leaves a .partial file, which removeLeftovers recognises.
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);

    int last = -1;
    const std::function<void(qint64, qint64)> reportBytes = [&last, &onProgress](qint64 received, qint64 total) {
        if (total <= 0) return;
        // Whole percents, each reported once in a row: 50 of 200 bytes gives 25, and 51 bytes
        // gives 25 again and is skipped. Starting at -1 lets 0 be reported.
        const int percent = int(received * 100 / total);
        if (percent == last) return;
        last = percent;
        if (onProgress) onProgress(percent);
    };
    try {
        const FeedLocation location = feed();
        if (location.isLocal) {
            const QString source = QDir(location.directory).filePath(asset.fileName);
            co_await copyLocalFile(source, partial, asset.size, reportBytes);
        } else {
            QFile out(partial);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw UpdateError(QStringLiteral("Cannot write the update package to %1").arg(partial));
            const QUrl url = fileUrl(asset.fileName);
            co_await httpTransfer(url, &out, asset.size, reportBytes);
            // Writes out what QFile still buffers, so that a full disk shows up here as a write
            // error and not later as a mismatch.
            if (!out.flush()) throw UpdateError(QStringLiteral("Cannot write the update package to %1").arg(partial));
        }
    } catch (...) {
        // out has been closed by the unwinding at this point, so only the file itself is left to
        // remove.
        QFile::remove(partial);
        throw;
    }
    const QString problem = co_await verifyFileAsync(partial, asset);
    if (!problem.isEmpty()) {
        QFile::remove(partial);
        throw UpdateError(problem);
    }
    // QFile::rename does not overwrite, so a package from an earlier download has to go first.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw UpdateError(QStringLiteral("Cannot store the update package at %1").arg(target));
    }
    // Set only after every step has succeeded; updateAndRestart takes it as its starting point.
    downloaded_ = Downloaded{asset, target};
}

QString FeedUpdateFramework::executablePath() const {
    if (!options_.executable.isEmpty()) return QDir::cleanPath(QFileInfo(options_.executable).absoluteFilePath());
    return QDir::cleanPath(QCoreApplication::applicationFilePath());
}

// The channel is ignored, because downloadUpdates has already settled which package is applied.
QCoro::Task<> FeedUpdateFramework::updateAndRestart(std::optional<QString>) {
    const Installation inst = installation();
    ensureReplaceable(inst);
    if (!downloaded_) throw UpdateError("No verified update package has been downloaded");
    // A copy, since downloaded_ could be replaced or reset while this coroutine is suspended.
    const Downloaded package = *downloaded_;
    const auto newVersion = SemanticVersion::parse(package.asset.version);
    // The manifest was read again just now, so the package is also refused if the installation has
    // reached that version since the download. An equal version does not count as newer.
    if (!newVersion || !(inst.semanticVersion < *newVersion))
        throw UpdateError("The downloaded package is not newer than the installed version");
    // The file could have changed since it was downloaded; it is never applied unverified.
    if (const QString problem = co_await verifyFileAsync(package.path, package.asset); !problem.isEmpty()) {
        QFile::remove(package.path);
        downloaded_.reset();
        throw UpdateError(problem);
    }

    const QDir root(inst.root);
    // For a root /opt/app and a program /opt/app/bin/tool this is bin/tool. The same relative path
    // is looked up in the staged package and started after the swap.
    const QString relativeExe = root.relativeFilePath(executablePath());
    if (relativeExe.startsWith(QStringLiteral("..")) || QDir::isAbsolutePath(relativeExe))
        throw UpdateError(QStringLiteral("The running program is not inside the installation %1").arg(inst.root));

    const QDir packages(root.filePath(QString::fromLatin1(packagesDirName)));
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    // Both directories lie below the installation root, so the swap can rename entries instead of
    // copying them. Their prefixes are the ones removeLeftovers looks for, and the stamp keeps
    // repeated attempts apart.
    const QString staging = packages.filePath(QStringLiteral("staging-%1-%2").arg(package.asset.version, stamp));
    const QString backup = packages.filePath(QStringLiteral("replaced-%1-%2").arg(inst.version, stamp));
    if (!QDir().mkpath(staging) || !QDir().mkpath(backup))
        throw UpdateError(QStringLiteral("Cannot create the update staging directory %1").arg(packages.path()));
    try {
        // g++ 12 mishandles temporaries inside co_await expressions, hence the named arguments.
        const QStringList listArgs{QStringLiteral("-tzf"), package.path};
        const QString tar = QStringLiteral("tar");
        // The names are listed and checked before anything is unpacked, so a refused package
        // writes no file.
        const QByteArray listing = co_await runTool(tar, listArgs, 300000);
        for (const QByteArray &line : listing.split('\n'))
            if (!line.isEmpty() && !isSafeMemberName(QString::fromUtf8(line)))
                throw UpdateError(QStringLiteral("The update package contains a path outside the installation: %1")
                                      .arg(QString::fromUtf8(line)));
        // As root, tar would restore the owners recorded in the archive. With this option the
        // files belong to the current user, which ensureReplaceable demands at the next update.
        const QStringList extractArgs{QStringLiteral("-xzf"), package.path, QStringLiteral("-C"), staging,
                                      QStringLiteral("--no-same-owner")};
        co_await runTool(tar, extractArgs, 300000);
        // The package must be an installation of the offered version with the same program.
        Options probeOptions;
        // With the staging directory as its root, a second instance reads the package's manifest
        // by the same rules as the installed one.
        probeOptions.installRoot = staging;
        FeedUpdateFramework probe(probeOptions);
        const Installation staged = probe.installation();
        if (staged.semanticVersion.compare(*newVersion) != 0)
            throw UpdateError(QStringLiteral("The update package holds version %1 instead of %2")
                                  .arg(staged.version, package.asset.version));
        if (!QFileInfo(QDir(staging).filePath(relativeExe)).isExecutable())
            throw UpdateError(QStringLiteral("The update package has no program %1").arg(relativeExe));
    } catch (...) {
        // Nothing of the installation has been moved so far, so removing the two directories
        // undoes everything.
        QDir(staging).removeRecursively();
        QDir(backup).removeRecursively();
        throw;
    }

    // Each rename is atomic; a failure halfway puts everything back. The running process keeps
    // the files it has open.
    QStringList movedOut, movedIn;
    auto rollback = [&] {
        // New entries leave first, because they occupy the names the old ones need. If bin was
        // swapped and lib fails, the new bin returns to staging before the old bin comes back.
        for (auto it = movedIn.crbegin(); it != movedIn.crend(); ++it)
            QDir().rename(root.filePath(*it), QDir(staging).filePath(*it));
        for (auto it = movedOut.crbegin(); it != movedOut.crend(); ++it)
            QDir().rename(QDir(backup).filePath(*it), root.filePath(*it));
        QDir(staging).removeRecursively();
    };
    const auto filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QString &name : root.entryList(filter)) {
        // This directory holds the staging and backup directories themselves and must stay where
        // it is.
        if (name == QString::fromLatin1(packagesDirName)) continue;
        if (!QDir().rename(root.filePath(name), QDir(backup).filePath(name))) {
            rollback();
            throw UpdateError(QStringLiteral("Cannot move the installed %1 aside").arg(name));
        }
        movedOut << name;
    }
    for (const QString &name : QDir(staging).entryList(filter)) {
        // A packages directory inside the package would collide with the one that stayed; it is
        // removed along with the staging directory.
        if (name == QString::fromLatin1(packagesDirName)) continue;
        if (!QDir().rename(QDir(staging).filePath(name), root.filePath(name))) {
            rollback();
            throw UpdateError(QStringLiteral("Cannot put the new %1 in place").arg(name));
        }
        movedIn << name;
    }
    // The backup is kept: it holds the files of the program still running and is removed by a
    // later initialize.
    QDir(staging).removeRecursively();
    QFile::remove(package.path);
    downloaded_.reset();

    const QString program = root.filePath(relativeExe);
    try {
        const QStringList hookArgs{QString::fromLatin1(updatedHook)};
        // The hook run has to end within 30 seconds, and it does so before the new version is
        // started normally.
        co_await runTool(program, hookArgs, 30000);
    } catch (const UpdateError &e) {
        // The new files are in place either way; the hook only lets the new version prepare.
        qDebug().noquote() << QStringLiteral("Update hook of the new version failed: ") + QString::fromUtf8(e.what());
    }
    QStringList arguments;
    // A list that is set replaces the current arguments even when it is empty. Otherwise they are
    // passed on without the program name and the hook arguments.
    if (options_.restartArguments) {
        arguments = *options_.restartArguments;
    } else {
        for (const QString &a : QCoreApplication::arguments().mid(1))
            if (!isInstallerHook(a)) arguments << a;
    }
    qint64 pid = 0;
    // Detached, so the new process survives the end of this one. Keeping the working directory
    // lets relative paths in the arguments mean the same as before.
    if (!QProcess::startDetached(program, arguments, QDir::currentPath(), &pid))
        throw UpdateError(QStringLiteral("The new version was installed but could not be started: %1").arg(program));
    // The callback receives the new process id and takes over ending this process. Without it,
    // exit only asks the event loop to stop, so the code after the loop still runs.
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
