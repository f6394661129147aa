/*
 * Decides by scheme and host text alone whether an address may be used, without a name lookup.
 */
#include "platform/address_rules.h"

#include <QHostAddress>

namespace veltra::platform {

bool isHttpsOrLoopbackHttp(const QUrl &url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return !url.host().isEmpty();
    if (scheme != QStringLiteral("http")) return false;
    const QString host = url.host().toLower();
    if (host == QStringLiteral("localhost")) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

}  // namespace veltra::platform
