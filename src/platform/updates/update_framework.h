#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace veltra::platform {

// One entry of a release feed's "Assets".
struct ReleaseAsset {
    QString packageId;
    QString version;
    QString type;
    QString fileName;
    QString sha1;
    QString sha256;
    qint64 size = 0;
    QString notesMarkdown;
};

// The release the framework offers as an update.
struct UpdateInfo {
    ReleaseAsset targetFullRelease;
};

// A failure of the update framework; its text is technical.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit UpdateError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The operations the application needs from an update framework. One process-wide instance;
// tests put a scripted one in its place.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;

    // Remembers the feed and channel; fails when the feed location is not acceptable.
    virtual QCoro::Task<> initialize(std::optional<QString> channel, QString feedLocation) = 0;
    // Version of the running installation; throws when this is not an installation.
    virtual QString currentVersion() = 0;
    // The newest release above the installed version, or none.
    virtual QCoro::Task<std::optional<UpdateInfo>> latestUpdate(std::optional<QString> channel) = 0;
    // Downloads the newest release, reporting whole percentages; completes once the package
    // is verified against the feed's digest.
    virtual QCoro::Task<> downloadUpdates(std::optional<QString> channel, std::function<void(int)> onProgress) = 0;
    // Applies the verified package and starts the new version; the process then ends.
    virtual QCoro::Task<> updateAndRestart(std::optional<QString> channel) = 0;

    // The process-wide framework the services use unless they are given another.
    static std::shared_ptr<UpdateFramework> instance();
};

}  // namespace veltra::platform
