#pragma once

#include "core/database/date_time.h"
#include "features/exam_session/model/submission_sender.h"
#include "platform/sqlite/connection.h"

#include <QString>

#include <optional>
#include <vector>

namespace veltra {

// An attempt left open (the client ended during the exam) that the student can no longer get
// back into: its one reopen is used, or no time is left to reopen it. Nobody would ever send its
// answers, so whoever meets it first (the exam list, IT's --send-pending) closes it as its time
// limit would and queues its saved answers as the submission, in one transaction.
struct StrandedAttempt {
    qint64 userId = 0;
    qint64 classlistId = 0;
    qint64 examId = 0;
    QString examTitle;
};

namespace stranded_attempts {

// Every such attempt in the file, of every account, read only. An attempt without questions
// holds no answers and is left alone.
std::vector<StrandedAttempt> find(platform::sqlite::Connection &c, DateTime now);

// A step inside the caller's transaction: closes the attempt and queues its saved answers when
// it is such an attempt at now; none, and nothing written, otherwise.
std::optional<PreparedSubmission> closeAndQueue(platform::sqlite::Connection &c, qint64 classlistId, qint64 examId,
                                                qint64 userId, DateTime now);

}  // namespace stranded_attempts

}  // namespace veltra
