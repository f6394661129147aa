#pragma once

#include "core/services/update_check_result.h"
#include "core/services/update_readiness.h"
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

    // A release counts as an update only when its index counts (reachable within the limits,
    // signed by the configured key) and this user can apply it here. Anything else is no update,
    // with its cause logged once (veltra.update); the check never throws and never holds
    // start-up past the framework's check deadline.
    virtual QCoro::Task<UpdateCheckResult> checkForUpdate() const;

    // What the check would find, with its causes, for IT's readiness report. Read-only: no
    // initialisation, no package download, no file changed; never throws.
    QCoro::Task<UpdateReadiness> readiness() const;

    // "UPDATE_CHANNEL" trimmed; empty means the feed's default channel.
    static std::optional<QString> channel();
    // Updates are configured when the trimmed feed location is not empty.
    static bool canCheckVelopackFeed();
    static bool isNotInstalledError(const QString &errorText);
    // Feed, channel and public key as configured.
    static platform::FeedSettings feedSettings();

private:
    QString currentVersion() const;

    std::shared_ptr<platform::UpdateFramework> framework_;
};

}  // namespace veltra
