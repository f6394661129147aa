/*
 * Derives a session's label, time limit and right to an extension from the records it carries; a
 * reopened session follows its request, whatever the resumed flag or the exam's own limit says.
 */
#include "features/exam_session/model/exam_session_model.h"

namespace veltra {

QString ExamSessionModel::modeLabel() const {
    if (request.accessMode == ExamSessionAccessMode::reopen) return QStringLiteral("Reopened");
    return resumed ? QStringLiteral("Resumed") : QStringLiteral("Started");
}

// An exam without a limit gives 0.
qint64 ExamSessionModel::effectiveTimeLimitMinutes() const {
    if (request.accessMode == ExamSessionAccessMode::reopen) return request.reopenMinutes;
    return exam.timeLimit.value_or(0);
}

bool ExamSessionModel::canUseTimeExtension() const {
    return exam.hasTimeExtensionConfig() && attempt.extensionMinutes <= 0;
}

}  // namespace veltra
