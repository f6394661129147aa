/*
 * Builds the shared frame of the password dialogs: a field, a back button and a confirm button.
 * Confirming runs the subclass's confirm(), which gets its text from validatedPassword(). A
 * subclass must call addPasswordField before the dialog is shown, because showing and validating
 * both dereference the field.
 */
#include "features/exam_list/view/exam_access_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/text_field.h"

#include <QLineEdit>

namespace veltra {

ExamAccessDialog::ExamAccessDialog(const QString &iconName, const QString &title, int maxContentWidth, QWidget *parent)
    : ModalDialog({iconName, AppTheme::light().colors().primary, title, maxContentWidth, true}, parent) {}

TextField *ExamAccessDialog::addPasswordField(const QString &label, const QString &hint,
                                              const QString &requiredMessage) {
    requiredMessage_ = requiredMessage;
    password_ = new TextField(label, hint, QStringLiteral("lock"), this);
    // Hidden while typed; screen readers announce it as a password field.
    password_->field()->setEchoMode(QLineEdit::Password);
    addContent(password_);
    return password_;
}

void ExamAccessDialog::addButtons(const QString &backText, const QString &confirmIcon, const QString &confirmText) {
    addAction(ButtonKind::text, QString(), backText, QDialog::Rejected);
    addAction(ButtonKind::filled, confirmIcon, confirmText, [this] { confirm(); });
}

// For example, "  key1 " gives "key1", while three spaces show the message, return the focus to
// the field and give none.
std::optional<QString> ExamAccessDialog::validatedPassword() {
    const QString password = password_->text().trimmed();
    if (password.isEmpty()) {
        password_->setError(requiredMessage_);
        password_->field()->setFocus();
        return std::nullopt;
    }
    // Clears the message left by an earlier blank attempt.
    password_->setError(std::nullopt);
    return password;
}

void ExamAccessDialog::showEvent(QShowEvent *event) {
    ModalDialog::showEvent(event);
    password_->field()->setFocus(Qt::OtherFocusReason);
}

}  // namespace veltra
