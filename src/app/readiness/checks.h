#pragma once

#include "core/services/api_request.h"
#include "core/services/update_readiness.h"
#include "readiness/readiness_check.h"

#include <QElapsedTimer>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// The single checks of --check, each one line.
namespace veltra::readiness {

// The one request to the school server, shared by the server, proxy and clock lines.
struct ServerProbe {
    QUrl url;
    bool tried = false;  // false: the settings allow no request
    std::optional<ApiResponse> response;
    qint64 elapsedMs = 0;
    std::optional<ApiRequestException> failure;
};

// The smallest table: one authenticated GET, as the synchronisation sends it.
QCoro::Task<ServerProbe> probeServer(QNetworkAccessManager &http);

CheckLine settingsLine(const QString &environmentPath, const QStringList &settingsProblems);
CheckLine serverLine(const ServerProbe &probe);
CheckLine proxyLine(const ServerProbe &probe);
CheckLine clockLine(const ServerProbe &probe);
CheckLine zoneLine();
QCoro::Task<CheckLine> dataFolderLine();
CheckLine credentialStoreLine();
CheckLine desktopLine();
// From what the update check would find now (UpdateService::readiness).
CheckLine updatesLine(const UpdateReadiness &readiness);

// "12.3 GB", "640 MB"
QString sizeText(qint64 bytes);
// The program a process runs ("gnome-keyring-daemon"), empty when it cannot be read.
QString processName(qint64 pid);

}  // namespace veltra::readiness
