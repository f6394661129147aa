#pragma once

#include <QUrl>

namespace veltra::platform {

// Whether an address may be used for a request that carries secrets or must not be altered on
// the way: https to a named host, or plain http to a loopback host only (the machine itself,
// where nothing travels over a network).
bool isHttpsOrLoopbackHttp(const QUrl &url);

}  // namespace veltra::platform
