// The update feed, as the sign-in screen's update check would find it (read-only).
#include "core/config/app_config.h"
#include "core/services/update_readiness.h"
#include "readiness/checks.h"

namespace veltra::readiness {

namespace {

nlohmann::ordered_json textOrNull(const std::optional<QString> &text) {
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

}  // namespace

CheckLine updatesLine(const UpdateReadiness &r) {
    const QString name = QStringLiteral("updates");
    if (!r.configured) return CheckLine::ok(name, QStringLiteral("off: UPDATE_FEED_URL is empty"));
    const platform::FeedInspection &f = r.feed;
    const QString feed = AppConfig::updateFeedUrl();
    const QString signature = !f.signatureRequired ? QStringLiteral("not signed (UPDATE_FEED_PUBLIC_KEY is empty)")
                              : f.signatureGood    ? QStringLiteral("signed")
                                                   : QStringLiteral("signature not accepted");
    CheckLine line;
    if (f.notUpdatable) {
        // A development build or a package manager's installation: nothing to do here.
        line = CheckLine::ok(name, QStringLiteral("this copy takes no updates from the feed: %1").arg(*f.notUpdatable));
    } else if (f.feedProblem) {
        line = CheckLine::problem(
            name, QStringLiteral("%1 cannot be read: %2").arg(feed, *f.feedProblem),
            QStringLiteral("Check UPDATE_FEED_URL and that the feed answers (through the proxy, if any)"));
    } else if (f.signatureProblem) {
        line = CheckLine::problem(name, QStringLiteral("%1: %2: %3").arg(feed, signature, *f.signatureProblem),
                                  QStringLiteral("Sign the feed's index with the key UPDATE_FEED_PUBLIC_KEY names "
                                                 "(scripts/release package --signing-key)"));
    } else if (f.newer && f.applyProblem) {
        line = CheckLine::problem(
            name,
            QStringLiteral("%1, %2, offers %3 (this is %4), which this user cannot apply: %5")
                .arg(feed, signature, f.newer->version, r.currentVersion, *f.applyProblem),
            QStringLiteral("Install %1 as the installation's owner before the exam").arg(f.newer->version));
    } else if (f.newer) {
        line = CheckLine::warning(name,
                                  QStringLiteral("%1, %2, offers %3 (this is %4): the client installs it before anyone "
                                                 "signs in")
                                      .arg(feed, signature, f.newer->version, r.currentVersion),
                                  QStringLiteral("Start the client once to install it before the exam"));
    } else if (f.applyProblem) {
        line =
            CheckLine::warning(name,
                               QStringLiteral("%1, %2, nothing newer than %3; this user could not apply an update: %4")
                                   .arg(feed, signature, r.currentVersion, *f.applyProblem),
                               QStringLiteral("Update this installation as its owner"));
    } else {
        line =
            CheckLine::ok(name, QStringLiteral("%1, %2, nothing newer than %3").arg(feed, signature, r.currentVersion));
    }
    if (!f.signatureRequired && line.status == Status::ok && !f.notUpdatable)
        line = CheckLine::warning(name, line.message,
                                  QStringLiteral("Sign the feed and set UPDATE_FEED_PUBLIC_KEY, so that "
                                                 "only the school's releases are installed"));
    line.details["feed"] = feed.toStdString();
    line.details["reachable"] = f.reachable;
    line.details["signature_required"] = f.signatureRequired;
    line.details["signature_good"] = f.signatureGood;
    line.details["current_version"] = r.currentVersion.toStdString();
    line.details["newer"] =
        f.newer ? nlohmann::ordered_json(f.newer->version.toStdString()) : nlohmann::ordered_json(nullptr);
    line.details["cannot_apply"] = textOrNull(f.applyProblem);
    return line;
}

}  // namespace veltra::readiness
