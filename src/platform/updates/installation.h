#pragma once

#include "platform/updates/release_feed.h"
#include "platform/updates/update_framework.h"

#include <QString>

#include <optional>

namespace veltra::platform {

// An installation: a directory tree made by the project's install step, with the manifest
// "veltra-install.json" ({"PackageId": ..., "Version": ..., "ManagedBy": ...}) at its root.
struct Installation {
    static constexpr const char *manifestFileName = "veltra-install.json";
    static constexpr const char *packagesDirName = "packages";

    QString root;
    QString packageId;
    QString version;
    SemanticVersion semanticVersion;
    QString managedBy;  // a package manager that owns the files ("dpkg"), or empty

    // Throws UpdateError whose text says "Not installed" when root has no manifest.
    static Installation read(const QString &root);

    // Why this user cannot replace the installed files (the swap renames the top-level entries):
    // they belong to another user, a directory is read-only, or the file system is. Checked by
    // owner and mode, not by trying, so root does not take over another user's installation.
    std::optional<QString> replaceProblem() const;

    // replaceProblem(), or the asset's package and its staging copy would not fit on the disk.
    std::optional<QString> applyProblem(const ReleaseAsset &asset) const;

    QString packagesDir() const;
};

}  // namespace veltra::platform
