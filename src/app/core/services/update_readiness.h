#pragma once

#include "platform/updates/update_framework.h"

#include <QString>

namespace veltra {

// What the update check would find now, with each cause: whether updates are configured,
// whether the feed answered, whether its index is signed (and the signature good), whether it
// holds a newer release and whether this user could apply it here. Taking it downloads no
// package and changes nothing (UpdateService::readiness).
struct UpdateReadiness {
    bool configured = false;  // "UPDATE_FEED_URL" is set
    QString currentVersion;   // the installation's version, else "APP_VERSION"
    platform::FeedInspection feed;  // what the look at the feed found (empty when not configured)

    // The check offers feed.newer as a required update.
    bool offersUpdate() const { return configured && feed.offersUpdate(); }
};

}  // namespace veltra
