/*
 * Asks for the extension password and states how many minutes it adds. The minutes are shown for
 * information: the input carries the password alone, and the bloc's extension step returns the
 * minutes granted.
 */
#include "features/exam_list/view/extend_exam_access_dialog.h"

namespace veltra {

ExtendExamAccessDialog::ExtendExamAccessDialog(const ExamListItemModel &exam, QWidget *parent)
    : ExamAccessDialog(QStringLiteral("more_time"), QStringLiteral("Extend: ") + exam.title(), 460, parent) {
    addText(QStringLiteral("This will extend the exam by ") + QString::number(exam.timeLimitExtension.value_or(0)) +
            QStringLiteral(" minutes and reopen the local attempt."));
    addPasswordField(QStringLiteral("Extension password"), QStringLiteral("Enter teacher extension password"),
                     QStringLiteral("Extension password is required."));
    addButtons(QStringLiteral("Cancel"), QStringLiteral("more_time"), QStringLiteral("Extend"));
}

void ExtendExamAccessDialog::confirm() {
    const auto password = validatedPassword();
    // Without a valid password the dialog stays open and input_ stays empty.
    if (!password) return;
    input_ = exam_list::ExtensionAccessInput{*password};
    accept();
}

}  // namespace veltra
