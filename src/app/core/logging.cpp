#include "core/logging.h"

#include <exception>

namespace veltra::log {
Q_LOGGING_CATEGORY(config, "veltra.config", QtInfoMsg)
Q_LOGGING_CATEGORY(database, "veltra.database", QtInfoMsg)
Q_LOGGING_CATEGORY(sync, "veltra.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(auth, "veltra.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(exam, "veltra.exam", QtInfoMsg)
Q_LOGGING_CATEGORY(ui, "veltra.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(update, "veltra.update", QtInfoMsg)

QString currentError() {
    try {
        // Rethrows to recover the exception's type; outside a handler this ends in std::terminate.
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
}  // namespace veltra::log
