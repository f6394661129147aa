#pragma once

#include "platform/updates/update_framework.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace veltra::test {

// A scripted update framework: hand it to the update services in place of the real one.
class FakeUpdateFramework : public platform::UpdateFramework {
public:
    // Installed version; none makes currentVersion fail as in a development build.
    std::optional<QString> installedVersion = QStringLiteral("1.0.0");
    // What latestUpdate returns (and inspect offers); a failure text makes it throw instead
    // (and inspect report an unreadable feed).
    std::optional<platform::UpdateInfo> latest;
    std::optional<QString> latestFailure;
    // What inspect reports besides: a signature that does not count, an update this user
    // cannot apply.
    std::optional<QString> signatureProblem;
    std::optional<QString> cannotApply;
    std::optional<QString> initializeFailure;
    // Values the download reports, then the failure that ends it (if any).
    std::vector<int> progressValues;
    std::optional<QString> downloadFailure;
    std::optional<QString> applyFailure;

    // What was asked.
    QStringList calls;
    std::optional<QString> lastChannel;
    QString initializedFeed;
    platform::FeedSettings lastSettings;

    QCoro::Task<> initialize(platform::FeedSettings settings) override {
        calls << QStringLiteral("initialize");
        lastChannel = settings.channel;
        initializedFeed = settings.feedLocation;
        lastSettings = settings;
        if (initializeFailure) throw platform::UpdateError(*initializeFailure);
        co_return;
    }
    QCoro::Task<platform::FeedInspection> inspect(platform::FeedSettings settings) override {
        calls << QStringLiteral("inspect");
        lastChannel = settings.channel;
        lastSettings = settings;
        platform::FeedInspection found;
        found.signatureRequired = !settings.publicKey.isEmpty();
        if (!installedVersion) {
            found.notUpdatable = QStringLiteral("Not installed: development build");
            co_return found;
        }
        found.installedVersion = *installedVersion;
        if (latestFailure) {
            found.feedProblem = latestFailure;
            co_return found;
        }
        found.reachable = true;
        if (signatureProblem) {
            found.signatureProblem = signatureProblem;
            co_return found;
        }
        found.signatureGood = found.signatureRequired;
        if (latest) {
            found.newer = latest->targetFullRelease;
            found.applyProblem = cannotApply;
        }
        co_return found;
    }
    QString currentVersion() override {
        calls << QStringLiteral("currentVersion");
        if (!installedVersion) throw platform::UpdateError("Not installed: development build");
        return *installedVersion;
    }
    QCoro::Task<std::optional<platform::UpdateInfo>> latestUpdate(std::optional<QString> channel) override {
        calls << QStringLiteral("latestUpdate");
        lastChannel = channel;
        if (latestFailure) throw platform::UpdateError(*latestFailure);
        co_return latest;
    }
    QCoro::Task<> downloadUpdates(std::optional<QString> channel, std::function<void(int)> onProgress) override {
        calls << QStringLiteral("downloadUpdates");
        lastChannel = channel;
        for (int v : progressValues) onProgress(v);
        if (downloadFailure) throw platform::UpdateError(*downloadFailure);
        co_return;
    }
    QCoro::Task<> updateAndRestart(std::optional<QString> channel) override {
        calls << QStringLiteral("updateAndRestart");
        lastChannel = channel;
        if (applyFailure) throw platform::UpdateError(*applyFailure);
        co_return;
    }

    static platform::UpdateInfo release(const QString &version, const QString &notes = QString()) {
        platform::UpdateInfo info;
        info.targetFullRelease.packageId = QStringLiteral("veltra-exam");
        info.targetFullRelease.version = version;
        info.targetFullRelease.type = QStringLiteral("Full");
        info.targetFullRelease.notesMarkdown = notes;
        return info;
    }
};

}  // namespace veltra::test
