// The update feed, as the sign-in screen's update check sees it.
#include "core/config/app_config.h"
#include "core/services/update_service.h"
#include "readiness/checks.h"

namespace veltra::readiness {

QCoro::Task<CheckLine> updatesLine() {
    const QString name = QStringLiteral("updates");
    const QString feed = AppConfig::updateFeedUrl();
    if (feed.isEmpty()) co_return CheckLine::ok(name, QStringLiteral("off: UPDATE_FEED_URL is empty"));
    CheckLine line;
    try {
        UpdateService service;
        auto checking = service.checkForUpdate();
        const UpdateCheckResult result = co_await std::move(checking);
        if (result.updateAvailable)
            line = CheckLine::warning(name, QStringLiteral("%1 offers %2 (this is %3): the client installs it before anyone signs in")
                                                .arg(feed, result.latestVersion, result.currentVersion),
                                      QStringLiteral("Start the client once to install it before the exam"));
        else
            line = CheckLine::ok(name, QStringLiteral("%1: nothing newer than %2").arg(feed, result.currentVersion));
        line.details["current_version"] = result.currentVersion.toStdString();
        line.details["latest_version"] = result.latestVersion.toStdString();
    } catch (const std::exception &e) {
        line = CheckLine::problem(name, QStringLiteral("%1: %2").arg(feed, QString::fromUtf8(e.what()).simplified()),
                                  QStringLiteral("Check UPDATE_FEED_URL and that the feed answers"));
    }
    line.details["feed"] = feed.toStdString();
    co_return line;
}

}  // namespace veltra::readiness
