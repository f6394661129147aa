#include "core/services/update_service.h"

#include "core/config/app_config.h"
#include "core/logging.h"

namespace veltra {

UpdateService::UpdateService(std::shared_ptr<platform::UpdateFramework> framework)
    : framework_(std::move(framework)) {}

std::optional<QString> UpdateService::channel() {
    const QString c = AppConfig::updateChannel().trimmed();
    if (c.isEmpty()) return std::nullopt;
    return c;
}

bool UpdateService::canCheckVelopackFeed() { return !AppConfig::updateFeedUrl().trimmed().isEmpty(); }

platform::FeedSettings UpdateService::feedSettings() {
    return {channel(), AppConfig::updateFeedUrl().trimmed(), AppConfig::updateFeedPublicKey().trimmed()};
}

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

QCoro::Task<UpdateReadiness> UpdateService::readiness() const {
    UpdateReadiness readiness;
    readiness.currentVersion = currentVersion();
    readiness.configured = canCheckVelopackFeed();
    if (!readiness.configured) co_return readiness;
    try {
        const auto framework = framework_;
        auto inspecting = framework->inspect(feedSettings());
        readiness.feed = co_await std::move(inspecting);
    } catch (const std::exception &e) {
        readiness.feed.feedProblem = QString::fromUtf8(e.what());
    }
    co_return readiness;
}

QCoro::Task<UpdateCheckResult> UpdateService::checkForUpdate() const {
    auto looking = readiness();
    const UpdateReadiness found = co_await std::move(looking);
    const QString current = found.currentVersion;
    if (!found.configured) co_return UpdateCheckResult::noUpdate(current);
    const platform::FeedInspection &feed = found.feed;
    // A development build or a package manager's installation takes no updates from a feed.
    if (feed.notUpdatable) {
        if (!isNotInstalledError(*feed.notUpdatable)) qCInfo(log::update).noquote() << *feed.notUpdatable;
        co_return UpdateCheckResult::noUpdate(current);
    }
    if (!feed.signatureRequired)
        qCInfo(log::update) << "the update feed is not signed: without UPDATE_FEED_PUBLIC_KEY its index is taken "
                               "as it arrives";
    if (feed.feedProblem) {
        qCWarning(log::update).noquote() << "no update: the update feed could not be read:" << *feed.feedProblem;
    } else if (feed.signatureProblem) {
        qCWarning(log::update).noquote() << "no update: the update feed's index does not count:"
                                         << *feed.signatureProblem;
    } else if (feed.newer && feed.applyProblem) {
        qCWarning(log::update).noquote() << "no update: version" << feed.newer->version
                                         << "cannot be applied by this user here:" << *feed.applyProblem;
    }
    if (!feed.offersUpdate()) co_return UpdateCheckResult::noUpdate(current);
    const QString notes = feed.newer->notesMarkdown.trimmed();
    co_return UpdateCheckResult{current, feed.newer->version, true, true,
                                notes.isEmpty() ? std::nullopt : std::optional<QString>(notes)};
}

}  // namespace veltra
