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

// Where the framework reads its releases, and the key that must have signed them.
struct FeedSettings {
    std::optional<QString> channel;  // none: the feed's default channel
    QString feedLocation;
    QString publicKey;  // a minisign public key (base64 line); empty: the feed is read unsigned
};

// What a look at the feed found for this installation. Taking it downloads no package and
// changes no file; every cause is a technical text for the log.
struct FeedInspection {
    QString installedVersion;                 // empty when not an installation
    std::optional<QString> notUpdatable;      // why this copy takes no updates from a feed
    bool reachable = false;                   // the index arrived within the limits
    std::optional<QString> feedProblem;       // unreachable, too slow, too large, not a release index
    bool signatureRequired = false;           // a public key is configured
    bool signatureGood = false;               // the index carries a valid signature by that key
    std::optional<QString> signatureProblem;  // missing, malformed, another key, changed after signing
    std::optional<ReleaseAsset> newer;        // the newest release above the installed version
    std::optional<QString> applyProblem;      // why this user cannot apply `newer` (or, without
                                              // one, any update) on this machine

    // The check may offer `newer`: it came from an index that counts, and it can be applied.
    bool offersUpdate() const {
        return !notUpdatable && !feedProblem && !signatureProblem && newer && !applyProblem;
    }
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

    // Remembers the feed, channel and key; fails when the feed location or channel is not
    // acceptable.
    virtual QCoro::Task<> initialize(FeedSettings settings) = 0;
    // Looks at the feed without initialising anything, downloading a package or changing a file;
    // never throws, and ends within the check's deadline.
    virtual QCoro::Task<FeedInspection> inspect(FeedSettings settings) = 0;
    // Version of the running installation; throws when this is not an installation.
    virtual QString currentVersion() = 0;
    // The newest release above the installed version, or none; throws when the feed cannot be
    // read or its index does not count (signature).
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
