/*
 * Shows the declaration and collects the exam password with an optional permit number. Confirming
 * validates the password first, then stores both values as the input and closes; a dialog that is
 * cancelled leaves the input empty, which the screen takes as no request.
 */
#include "features/exam_list/view/start_exam_access_dialog.h"

#include "core/widgets/text_field.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace veltra {

StartExamAccessDialog::StartExamAccessDialog(const ExamListItemModel &exam, QWidget *parent)
    : ExamAccessDialog(QStringLiteral("warning_amber"), QStringLiteral("Declaration: ") + exam.title(), 520, parent) {
    addText(QStringLiteral("I hereby attest to the truthfulness of the details I am stating herein. Any false "
                           "statement or misrepresentation may be dealt with accordingly and may be grounds for "
                           "disciplinary action."));
    addPasswordField(QStringLiteral("Exam password"), QStringLiteral("Enter exam password"),
                     QStringLiteral("Exam password is required."));
    permit_ = new TextField(QStringLiteral("(OR) Permit number"), QStringLiteral("Enter permit number"),
                            QStringLiteral("check"), this);
    QLineEdit *permit = permit_->field();
    permit->setInputMethodHints(Qt::ImhDigitsOnly);
    // The input hint above merely suggests a keyboard; the validator is what keeps other
    // characters out. Its pattern also matches an empty text, so the permit can be left blank.
    permit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), permit));
    addContent(permit_);
    // "&&" draws one ampersand; a single one would mark a shortcut key.
    addButtons(QStringLiteral("Go Back"), QStringLiteral("play_arrow"), QStringLiteral("Agree && Start Exam"));
}

void StartExamAccessDialog::confirm() {
    const auto password = validatedPassword();
    if (!password) return;
    // Stored before accept, because the screen reads the input once the dialog has closed.
    input_ = exam_list::StartAccessInput{*password, exam_list::parsePermitNumber(permit_->text())};
    accept();
}

}  // namespace veltra
