#pragma once

#include <QLoggingCategory>
#include <QString>

// Technical causes that no screen shows go here, on standard error, never with a secret in them.
// Enable the debug level with QT_LOGGING_RULES="veltra.*.debug=true".
namespace veltra::log {
Q_DECLARE_LOGGING_CATEGORY(config)
Q_DECLARE_LOGGING_CATEGORY(database)
Q_DECLARE_LOGGING_CATEGORY(sync)
Q_DECLARE_LOGGING_CATEGORY(auth)
Q_DECLARE_LOGGING_CATEGORY(exam)
Q_DECLARE_LOGGING_CATEGORY(ui)
Q_DECLARE_LOGGING_CATEGORY(update)

// The message of the exception being handled, for a log line; call it inside a catch block.
QString currentError();
}  // namespace veltra::log
