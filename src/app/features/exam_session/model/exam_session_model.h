/*
 * Defines the record of an open session and the states and results of extending and submitting it.
 * ExamSessionModel puts the request beside the exam, attempt and questions, so that the access
 * mode can decide which of their values apply.
 */
#pragma once

#include "core/student_facing_error.h"
#include "features/exam_list/model/exam_list_item_model.h"
#include "features/exam_session/model/exam_attempt_model.h"
#include "features/exam_session/model/exam_session_item_model.h"
#include "features/exam_session/model/exam_session_request.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace veltra {

enum class ExamSubmitStatus { idle, submitting, submitted, savedLocally, failed };
enum class ExamExtensionStatus { idle, extending, extended, failed };
enum class ExamSubmissionOutcome { submitted, savedLocally };

// An open session.
struct ExamSessionModel {
    ExamSessionRequest request;
    ExamListItemModel exam;
    ExamAttemptModel attempt;
    std::vector<ExamSessionItemModel> items;
    // Tells "Resumed" from "Started" in modeLabel; a reopened session ignores it.
    bool resumed = false;

    QString modeLabel() const;
    qint64 effectiveTimeLimitMinutes() const;
    bool canUseTimeExtension() const;
};

struct ExamSubmissionResult {
    // Starts as savedLocally, so a result nobody has filled in does not claim that the submission
    // was accepted.
    ExamSubmissionOutcome outcome = ExamSubmissionOutcome::savedLocally;
    QString message;
};

// Every refusal of the session repository; the message is fit to show to the student.
class ExamSessionException : public StudentFacingError {
public:
    using StudentFacingError::StudentFacingError;
};

}  // namespace veltra
