#pragma once

#include "core/services/database_sync_service.h"

#include <QCoroTask>
#include <QObject>

namespace veltra::test {

// Holds coroutines until the test lets them through: while `holding` is set, every pass()
// waits for the next release(); otherwise it passes at once.
class Gate : public QObject {
    Q_OBJECT
public:
    bool holding = false;
    int waiting() const { return waiting_; }
    QCoro::Task<> pass();
    // Lets every waiting pass() through; `holding` stays as it is.
    void release();

signals:
    void released();

private:
    int waiting_ = 0;
};

// A synchronisation that reports the first table, waits at its gate, then fails or returns
// `result` as told; it counts its runs.
class FakeSyncService : public DatabaseSyncService {
public:
    FakeSyncService() : DatabaseSyncService(nullptr, nullptr) {}

    Gate gate;
    bool fail = false;
    bool previous = false;  // what hasPreviousSync answers
    int runs = 0;          // started
    int finishedRuns = 0;  // past the gate
    DatabaseSyncResult result;

    QCoro::Task<DatabaseSyncResult> syncServerData(ProgressCallback onProgress) override;
    QCoro::Task<bool> hasPreviousSync() override { co_return previous; }
};

}  // namespace veltra::test
