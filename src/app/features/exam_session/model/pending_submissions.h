#pragma once

#include "platform/sqlite/connection.h"

#include <QString>

#include <optional>
#include <vector>

namespace veltra {

// A submission the machine holds and the server has not accepted: an unsent outbox row, or an
// attempt closed by its time limit that was never queued (the exam list queues and sends it on
// "Resubmit" all the same).
struct PendingSubmission {
    qint64 userId = 0;
    qint64 classlistId = 0;
    qint64 examId = 0;
    std::optional<qint64> outboxId;  // none: not queued yet
    QString examTitle;
    std::optional<QString> classCode;
    std::optional<QString> userCode;
    std::optional<QString> queuedAt;  // local timestamp text of the queuing
    qint64 failedSends = 0;
    std::optional<QString> lastError;
    // The attempt is closed and not accepted: what the exam list offers to resubmit.
    bool waitingForSubmission = false;
};

// Every pending submission of every account in the file, by user, class list, exam and row.
std::vector<PendingSubmission> readPendingSubmissions(platform::sqlite::Connection &c);

}  // namespace veltra
