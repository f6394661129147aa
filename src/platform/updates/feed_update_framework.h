#pragma once

#include "platform/updates/release_feed.h"
#include "platform/updates/update_framework.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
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
};

// The update framework over a release feed (a local directory or an http(s) address).
//
// An installation is a directory tree made by the project's install step with the manifest
// "veltra-install.json" ({"PackageId": ..., "Version": ...}) at its root; the running
// executable sits below that root. A build run from the build tree has no manifest and
// reports "not installed". Packages are gzip-compressed tar archives of such a tree; they
// are downloaded to "packages/" below the root and verified before they count as downloaded.
// An installation whose manifest names a package manager ("ManagedBy", e.g. "dpkg") belongs to
// it: no update is offered and none is applied.
class FeedUpdateFramework : public UpdateFramework {
public:
    using Options = FeedUpdateOptions;

    static constexpr const char *manifestFileName = "veltra-install.json";
    static constexpr const char *packagesDirName = "packages";
    static constexpr const char *updatedHook = "--veloapp-updated";

    explicit FeedUpdateFramework(Options options = {});
    ~FeedUpdateFramework() override;

    QCoro::Task<> initialize(std::optional<QString> channel, QString feedLocation) override;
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
    struct Installation {
        QString root;
        QString packageId;
        QString version;
        SemanticVersion semanticVersion;
        QString managedBy;
    };
    struct Downloaded {
        ReleaseAsset asset;
        QString path;
    };

    Installation installation() const;
    void ensureReplaceable(const Installation &inst) const;
    QString installRoot() const;
    QString resolveChannel(const std::optional<QString> &channel) const;
    const FeedLocation &feed() const;
    QCoro::Task<std::optional<ReleaseAsset>> findNewest(const std::optional<QString> &channel, const Installation &inst);
    QCoro::Task<QByteArray> fetchFeedFile(const QString &fileName);
    QUrl fileUrl(const QString &fileName) const;
    QString executablePath() const;
    QCoro::Task<> httpTransfer(QUrl url, QIODevice *sink, qint64 expectedSize, std::function<void(qint64, qint64)> onBytes);
    QCoro::Task<> copyLocalFile(QString source, QString target, qint64 expectedSize,
                                std::function<void(qint64, qint64)> onBytes);
    QNetworkAccessManager &network();
    void removeLeftovers(const QString &root) const;

    Options options_;
    std::optional<FeedLocation> feed_;
    std::optional<QString> channel_;
    std::optional<Downloaded> downloaded_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<QObject> context_;
};

}  // namespace veltra::platform
