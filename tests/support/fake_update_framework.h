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
    // What latestUpdate returns; a failure text makes it throw instead.
    std::optional<platform::UpdateInfo> latest;
    std::optional<QString> latestFailure;
    std::optional<QString> initializeFailure;
    // Values the download reports, then the failure that ends it (if any).
    std::vector<int> progressValues;
    std::optional<QString> downloadFailure;
    std::optional<QString> applyFailure;

    // What was asked.
    QStringList calls;
    std::optional<QString> lastChannel;
    QString initializedFeed;

    QCoro::Task<> initialize(std::optional<QString> channel, QString feedLocation) override {
        calls << QStringLiteral("initialize");
        lastChannel = channel;
        initializedFeed = feedLocation;
        if (initializeFailure) throw platform::UpdateError(*initializeFailure);
        co_return;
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
