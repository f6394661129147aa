/*
 * Runs a fake synchronisation as a coroutine that reports progress, then suspends at its gate.
 */
#include "support/fakes.h"

#include <QCoroSignal>

namespace veltra::test {

QCoro::Task<> Gate::pass() {
    if (!holding) co_return;
    // Raised before suspending, so waiting() shows a test that release() has someone to wake.
    ++waiting_;
    auto releasing = qCoro(this, &Gate::released);
    co_await std::move(releasing);
    --waiting_;
}

void Gate::release() { emit released(); }

QCoro::Task<DatabaseSyncResult> FakeSyncService::syncServerData(ProgressCallback onProgress) {
    ++runs;
    if (onProgress) onProgress(DatabaseSyncProgress{1, 9, QStringLiteral("Fetching users")});
    auto waiting = gate.pass();
    co_await std::move(waiting);
    // Counted before the throw, so failed runs are included.
    ++finishedRuns;
    if (fail) throw DatabaseSyncException(QStringLiteral("connection refused"));
    co_return result;
}

}  // namespace veltra::test
