/*
 * Answers whether the configured feed has a newer release. A blank feed setting or a missing
 * installation counts as no update, while other failures of the query pass through to the awaiting
 * caller. The channel and feed helpers read AppConfig on each call and keep no state.
 */
#include "core/services/update_service.h"

#include "core/config/app_config.h"

namespace veltra {

UpdateService::UpdateService(std::shared_ptr<platform::UpdateFramework> framework)
    : framework_(std::move(framework)) {}

std::optional<QString> UpdateService::channel() {
    const QString c = AppConfig::updateChannel().trimmed();
    if (c.isEmpty()) return std::nullopt;
    return c;
}

bool UpdateService::canCheckVelopackFeed() { return !AppConfig::updateFeedUrl().trimmed().isEmpty(); }

// The needles must stay lower case because the text is lowered first: "NotInstalledException"
// becomes "notinstalledexception" and matches the first one.
bool UpdateService::isNotInstalledError(const QString &errorText) {
    const QString t = errorText.toLower();
    return t.contains(QStringLiteral("notinstalled")) || t.contains(QStringLiteral("not installed")) ||
           t.contains(QStringLiteral("not a real velopack install"));
}

QString UpdateService::currentVersion() const {
    try {
        return framework_->currentVersion();
    } catch (const std::exception &) {
        return AppConfig::appVersion();
    }
}

QCoro::Task<UpdateCheckResult> UpdateService::checkForUpdate() const {
    const QString current = currentVersion();
    if (!canCheckVelopackFeed()) co_return UpdateCheckResult::noUpdate(current);
    std::optional<platform::UpdateInfo> info;
    try {
        // This copy lives in the coroutine frame, so the framework survives the suspension even if
        // the service is destroyed meanwhile.
        const auto framework = framework_;
        info = co_await framework->latestUpdate(channel());
    } catch (const std::exception &e) {
        if (isNotInstalledError(QString::fromUtf8(e.what()))) co_return UpdateCheckResult::noUpdate(current);
        throw;
    }
    if (!info) co_return UpdateCheckResult::noUpdate(current);
    // Notes of nothing but whitespace trim to empty and are reported as absent.
    const QString notes = info->targetFullRelease.notesMarkdown.trimmed();
    co_return UpdateCheckResult{current, info->targetFullRelease.version, true, true,
                                notes.isEmpty() ? std::nullopt : std::optional<QString>(notes)};
}

}  // namespace veltra
