/*
 * Asks for confirmation before submitting, with the counts put into words by two static functions
 * that can be used without a dialog. The choice is reported through the dialog result alone;
 * nothing is submitted here.
 */
#include "features/exam_session/view/submit_confirmation_dialog.h"

#include "core/theme/app_theme.h"

#include <QLabel>

namespace veltra {

QString SubmitConfirmationDialog::answeredText(int answered, int itemCount) {
    return QString::number(answered) + QStringLiteral(" of ") + QString::number(itemCount) +
           QStringLiteral(" answers are filled.");
}

// 1 gives "1 question is still unanswered.", 3 gives "3 questions are still unanswered." Zero or
// less gives an empty string, which the constructor takes as no warning.
QString SubmitConfirmationDialog::unansweredText(int unanswered) {
    if (unanswered <= 0) return QString();
    return QString::number(unanswered) + u' ' +
           (unanswered == 1 ? QStringLiteral("question is") : QStringLiteral("questions are")) +
           QStringLiteral(" still unanswered.");
}

SubmitConfirmationDialog::SubmitConfirmationDialog(int answered, int itemCount, QWidget *parent)
    : ModalDialog({QStringLiteral("send"), AppTheme::light().colors().primary, QStringLiteral("Submit Exam?"), 420},
                  parent) {
    const ColorScheme &c = AppTheme::light().colors();
    addText(answeredText(answered, itemCount), c.onSurface);
    // With 9 of 12 answered, the difference of 3 adds a bold line in the error colour.
    if (const QString open = unansweredText(itemCount - answered); !open.isEmpty()) {
        QLabel *warning = addText(open, c.error);
        AppTheme::setTextStyle(warning, TextRole::bodyStrong, c.error);
    }
    addText(QStringLiteral("Submitting will lock answer entry. If the server cannot be reached, the locked answers "
                           "will stay saved locally for resubmission."));
    addAction(ButtonKind::text, QString(), QStringLiteral("Review"), QDialog::Rejected);
    addAction(ButtonKind::filled, QStringLiteral("send"), QStringLiteral("Submit"), QDialog::Accepted);
}

}  // namespace veltra
