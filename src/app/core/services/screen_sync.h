#pragma once

#include <QCoroTask>

#include <optional>

namespace veltra {

// The synchronisation behind a screen's sync button: the number of rows it updated, or nothing
// when it failed. Screens show their own fixed texts, so the cause goes to the log only.
QCoro::Task<std::optional<qint64>> syncForScreen(const char *screen);

}  // namespace veltra
