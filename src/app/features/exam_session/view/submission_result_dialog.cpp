/*
 * Picks icon, colour and title from the submit status, then adds the message and a single button
 * that accepts.
 */
#include "features/exam_session/view/submission_result_dialog.h"

#include "core/theme/app_theme.h"

namespace veltra {

namespace {
ModalDialog::Options optionsFor(ExamSubmitStatus status) {
    const ColorScheme &c = AppTheme::light().colors();
    // Any status other than savedLocally gets the "Submitted" look.
    if (status == ExamSubmitStatus::savedLocally)
        return {QStringLiteral("outbox"), c.tertiary, QStringLiteral("Saved Locally"), 420};
    return {QStringLiteral("check_circle"), c.primary, QStringLiteral("Submitted"), 420};
}
}  // namespace

SubmissionResultDialog::SubmissionResultDialog(ExamSubmitStatus status, const std::optional<QString> &message,
                                               QWidget *parent)
    : ModalDialog(optionsFor(status), parent) {
    // The default text stands in only for an absent message; an empty string counts as present.
    addText(message.value_or(QStringLiteral("Your answers are locked.")));
    addAction(ButtonKind::filled, QStringLiteral("list"), QStringLiteral("Back to Exam List"), QDialog::Accepted);
}

}  // namespace veltra
