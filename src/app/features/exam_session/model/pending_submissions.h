#pragma once

#include "core/database/date_time.h"
#include "platform/sqlite/connection.h"

#include <QString>

#include <optional>
#include <vector>

namespace veltra {

// A submission the machine holds and the server has not accepted: an unsent outbox row, an
// attempt closed by its time limit that was never queued (the exam list queues and sends it on
// "Resubmit" all the same), or an attempt left open that the student can no longer continue
// (queued when it is sent, see stranded_attempts.h).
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
    // The attempt is closed and not accepted, or left open for good: what is sent.
    bool waitingForSubmission = false;
    // Open, and the student can no longer continue it at the moment of reading.
    bool leftOpen = false;
};

// Every pending submission of every account in the file at now, by user, class list, exam and
// row. Reads only.
std::vector<PendingSubmission> readPendingSubmissions(platform::sqlite::Connection &c, DateTime now);

}  // namespace veltra
