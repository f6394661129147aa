#pragma once

#include "core/database/date_time.h"

#include <QCoroTask>
#include <QString>

namespace veltra {

// What the exam list asks of the attempts that the exam session feature keeps: extending an
// attempt's time from the list, sending a finished attempt again, and queueing one that was left
// open for good. That feature registers the implementation, so the list never includes it. A
// refusal meant for the student is a StudentFacingError.
class ExamAttemptActions {
public:
    virtual ~ExamAttemptActions() = default;

    // The minutes the reopened attempt may run.
    virtual QCoro::Task<qint64> extendAttemptOutsideSession(qint64 classlistId, qint64 examId, DateTime extendedAt,
                                                            QString password, qint64 userId) = 0;
    // True when the server accepted the submission; false when it stays queued on this machine.
    virtual QCoro::Task<bool> resubmitPendingSubmission(qint64 classlistId, qint64 examId, qint64 userId) = 0;
    // An attempt left open that the student can no longer continue at now
    // (ExamListItemModel::canNoLongerContinue) is closed and its saved answers queued, so that
    // the list offers "Resubmit"; false when the attempt is not, or no longer, such an attempt.
    virtual QCoro::Task<bool> queueStrandedAttempt(qint64 classlistId, qint64 examId, qint64 userId, DateTime now) = 0;
};

}  // namespace veltra
