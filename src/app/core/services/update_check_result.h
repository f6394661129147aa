#pragma once

#include <QString>

#include <optional>

namespace veltra {

// What the update check found. Every available update is required before sign-in.
struct UpdateCheckResult {
    QString currentVersion;
    QString latestVersion;
    bool updateAvailable = false;
    bool isRequired = false;
    std::optional<QString> releaseNotes;

    static UpdateCheckResult noUpdate(const QString &currentVersion) {
        return UpdateCheckResult{currentVersion, currentVersion, false, false, std::nullopt};
    }

    bool operator==(const UpdateCheckResult &) const = default;
};

}  // namespace veltra
