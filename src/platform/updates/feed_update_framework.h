#pragma once

#include "platform/updates/installation.h"
#include "platform/updates/release_feed.h"
#include "platform/updates/update_framework.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace veltra::platform {

struct FeedUpdateOptions {
    // Empty: the parent of the running executable's directory.
    QString installRoot;
    // Empty: the running executable.
    QString executable;
    // Arguments of the restarted process; none: this process's own, without installer hooks.
    std::optional<QStringList> restartArguments;
    // Ends this process once the new version (this process id) has started; default: leave
    // the event loop with exit code 0.
    std::function<void(qint64)> endProcess;
    // A download or feed request without data for this long fails.
    int inactivityTimeoutMs = 30000;
    // The whole look at the feed (index and signature, redirects included) ends within this,
    // so a slow feed never holds sign-in for long.
    int checkDeadlineMs = 15000;
};

// The update framework over a release feed (a local directory or an http(s) address).
//
// The running executable sits below an installation's root (Installation). A build run from the
// build tree has no manifest and reports "not installed". Packages are gzip-compressed tar
// archives of such a tree; they are downloaded to "packages/" below the root and verified
// before they count as downloaded. An installation whose manifest names a package manager
// belongs to it: no update is offered and none is applied.
//
// With a public key in the settings, an index counts only with a valid minisign signature by
// that key in "<index>.minisig" beside it, checked over the exact bytes received; the index's
// digests then vouch for the package.
class FeedUpdateFramework : public UpdateFramework {
public:
    using Options = FeedUpdateOptions;

    static constexpr const char *manifestFileName = Installation::manifestFileName;
    static constexpr const char *packagesDirName = Installation::packagesDirName;
    static constexpr const char *updatedHook = "--veloapp-updated";
    // An index lists a few releases of a few kilobytes each; a megabyte is ample.
    static constexpr qint64 maxIndexBytes = 1024 * 1024;
    // A minisign file is four short lines; the trusted comment is the only free text.
    static constexpr qint64 maxSignatureBytes = 64 * 1024;

    explicit FeedUpdateFramework(Options options = {});
    ~FeedUpdateFramework() override;

    QCoro::Task<> initialize(FeedSettings settings) override;
    QCoro::Task<FeedInspection> inspect(FeedSettings settings) override;
    QString currentVersion() override;
    QCoro::Task<std::optional<UpdateInfo>> latestUpdate(std::optional<QString> channel) override;
    QCoro::Task<> downloadUpdates(std::optional<QString> channel, std::function<void(int)> onProgress) override;
    QCoro::Task<> updateAndRestart(std::optional<QString> channel) override;

    // The feed rule: https, a local directory, or http to a loopback host. Throws UpdateError.
    struct FeedLocation {
        bool isLocal = false;
        QString directory;  // when local
        QUrl baseUrl;       // otherwise, path ending in "/"
    };
    static FeedLocation parseFeedLocation(const QString &location);
    static bool isAllowedRemoteUrl(const QUrl &url);

private:
    struct Downloaded {
        ReleaseAsset asset;
        QString path;
    };
    // The index as it counts for this installation: fetched within the check's limits, its
    // signature verified when a key is set.
    struct Index {
        FeedLocation location;
        std::optional<ReleaseAsset> newer;
    };

    Installation installation() const;
    QString installRoot() const;
    FeedSettings settingsFor(const std::optional<QString> &channel) const;
    QCoro::Task<Index> readIndex(FeedSettings settings, Installation inst, FeedInspection *facts);
    QCoro::Task<QByteArray> fetchFeedFile(FeedLocation location, QString fileName, qint64 maxBytes,
                                          QDeadlineTimer deadline);
    QString executablePath() const;
    QNetworkAccessManager &network();
    void removeLeftovers(const QString &root) const;

    Options options_;
    std::optional<FeedSettings> settings_;
    std::optional<Downloaded> downloaded_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<QObject> context_;
};

}  // namespace veltra::platform
