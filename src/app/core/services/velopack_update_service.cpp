/*
 * Runs an installation as one sequence: query the feed, download with progress, then apply and
 * restart. Failures inside that sequence are logged with their technical text and replaced by a
 * readable message, except those already thrown as VelopackUpdateException.
 */
#include "core/services/velopack_update_service.h"

#include "core/services/update_service.h"
#include "platform/updates/update_framework.h"

#include <QDebug>

#include <algorithm>
#include <typeinfo>

namespace veltra {

VelopackUpdateService::VelopackUpdateService(std::shared_ptr<platform::UpdateFramework> framework)
    : framework_(std::move(framework)) {}

// The first match wins, so the order matters: "Network error: 404" gives the missing package
// message, not the connection one. Empty or unrecognised text falls through to the general
// message.
QString VelopackUpdateService::friendlyMessage(const QString &errorText) {
    const QString t = errorText.toLower();
    if (UpdateService::isNotInstalledError(t))
        return QStringLiteral("Automatic updates only work after installing the app with the Velopack setup.");
    if (t.contains(QStringLiteral("404")) || t.contains(QStringLiteral("not found")))
        return QStringLiteral("The update package could not be found on the update server.");
    if (t.contains(QStringLiteral("network")) || t.contains(QStringLiteral("connection")) ||
        t.contains(QStringLiteral("timeout")))
        return QStringLiteral("The update could not be downloaded. Please check the network connection.");
    return QStringLiteral("Unable to download or apply the update.");
}

QCoro::Task<> VelopackUpdateService::downloadAndRestart(std::function<void(int)> onProgress) const {
    if (!UpdateService::canCheckVelopackFeed())
        throw VelopackUpdateException(QStringLiteral("Automatic updates are not configured for this build."));
    // Read once, so the query, the download and the restart all use the same channel.
    const auto channel = UpdateService::channel();
    try {
        auto framework = framework_;
        onProgress(0);
        const auto info = co_await framework->latestUpdate(channel);
        if (!info)
            throw VelopackUpdateException(QStringLiteral("No matching Velopack package was found in the update feed."));
        int last = 0;
        // Named, not a temporary inside co_await: g++ 12 mishandles such temporaries.
        const std::function<void(int)> report = [&last, &onProgress](int value) {
            // Values outside the range are clamped, so 130 is passed on as 100 and -5 as 0. The
            // last value is kept for the check after the download.
            last = std::clamp(value, 0, 100);
            onProgress(last);
        };
        co_await framework->downloadUpdates(channel, report);
        // Completes the progress when the download ended without reporting 100, and avoids sending
        // 100 twice when it did.
        if (last < 100) onProgress(100);
        co_await framework->updateAndRestart(channel);
    } catch (const VelopackUpdateException &) {
        // Must precede the std::exception handler: this type derives from it, and its specific
        // message would otherwise be replaced by a general one.
        throw;
    } catch (const std::exception &e) {
        // C++ exceptions carry no stack; the type is the closest to it.
        qDebug().noquote() << QStringLiteral("Velopack update failed: %1 (%2)")
                                  .arg(QString::fromUtf8(e.what()), QString::fromLatin1(typeid(e).name()));
        throw VelopackUpdateException(friendlyMessage(QString::fromUtf8(e.what())));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Velopack update failed: unknown error");
        throw VelopackUpdateException(friendlyMessage(QString()));
    }
}

}  // namespace veltra
