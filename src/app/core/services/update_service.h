#pragma once

#include "core/services/update_check_result.h"
#include "platform/updates/update_framework.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace veltra {

// Asks the update framework whether the configured feed offers a newer release.
// Virtual so that screen tests can put a scripted check in the registry.
class UpdateService {
public:
    explicit UpdateService(
        std::shared_ptr<platform::UpdateFramework> framework = platform::UpdateFramework::instance());
    virtual ~UpdateService() = default;

    // No update when updates are off or the build is not an installation; other failures of
    // the framework reach the caller.
    virtual QCoro::Task<UpdateCheckResult> checkForUpdate() const;

    // "UPDATE_CHANNEL" trimmed; empty means the feed's default channel.
    static std::optional<QString> channel();
    // Updates are configured when the trimmed feed location is not empty.
    static bool canCheckVelopackFeed();
    static bool isNotInstalledError(const QString &errorText);

private:
    QString currentVersion() const;

    std::shared_ptr<platform::UpdateFramework> framework_;
};

}  // namespace veltra
