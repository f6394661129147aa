#pragma once

#include "core/widgets/modal_dialog.h"

namespace veltra {

// "Submit Exam?": how many answers are filled, how many are still open, and what submitting
// means. "Review" closes it with Rejected, "Submit" with Accepted.
class SubmitConfirmationDialog : public ModalDialog {
    Q_OBJECT
public:
    SubmitConfirmationDialog(int answered, int itemCount, QWidget *parent = nullptr);

    static QString answeredText(int answered, int itemCount);
    // Empty when every question is answered.
    static QString unansweredText(int unanswered);
};

}  // namespace veltra
