#pragma once

#include "platform/updates/update_framework.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltra::platform {

// A semantic version (major.minor.patch, optional pre-release, build metadata ignored).
struct SemanticVersion {
    quint64 major = 0, minor = 0, patch = 0;
    QStringList preRelease;

    static std::optional<SemanticVersion> parse(const QString &text);
    // Negative, zero or positive, by semantic-version precedence.
    int compare(const SemanticVersion &other) const;
    bool operator<(const SemanticVersion &o) const { return compare(o) < 0; }
    bool operator==(const SemanticVersion &o) const { return compare(o) == 0; }
};

// The channel used when none is configured: the operating system's name.
QString defaultUpdateChannel();

// File name of a channel's release index: "releases.<channel>.json".
QString releaseIndexFileName(const QString &channel);

// Every asset of a release index. Throws UpdateError when the text is not a release index;
// entries without a usable version or file name are left out.
std::vector<ReleaseAsset> parseReleaseFeed(const QByteArray &json);

// The full release with the highest version above installedVersion for packageId (any
// package when packageId is empty), or none.
std::optional<ReleaseAsset> newestRelease(const std::vector<ReleaseAsset> &assets, const QString &packageId,
                                          const SemanticVersion &installedVersion);

}  // namespace veltra::platform
