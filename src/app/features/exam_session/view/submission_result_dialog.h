#pragma once

#include "core/widgets/modal_dialog.h"
#include "features/exam_session/model/exam_session_model.h"

#include <optional>

namespace veltra {

// The outcome of a finished submission: "Submitted" or "Saved Locally", the message, and
// "Back to Exam List" (Accepted), which Escape and the close button stand for.
class SubmissionResultDialog : public ModalDialog {
    Q_OBJECT
public:
    SubmissionResultDialog(ExamSubmitStatus status, const std::optional<QString> &message, QWidget *parent = nullptr);
};

}  // namespace veltra
