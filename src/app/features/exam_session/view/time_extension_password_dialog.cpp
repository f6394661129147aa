/*
 * Asks for the extension password and keeps it for the caller. Return in the field and the
 * "Extend" button both go through submit(), which closes the dialog only when something was typed;
 * whether the password is right is not decided here.
 */
#include "features/exam_session/view/time_extension_password_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/text_field.h"

#include <QLineEdit>

namespace veltra {

TimeExtensionPasswordDialog::TimeExtensionPasswordDialog(qint64 extensionMinutes, QWidget *parent)
    : ModalDialog({QStringLiteral("more_time"), AppTheme::light().colors().primary, QStringLiteral("Extend Exam Time"),
                   380},
                  parent) {
    addText(QStringLiteral("This will add ") + QString::number(extensionMinutes) +
            QStringLiteral(" minutes to the current exam session."));
    field_ = new TextField(QStringLiteral("Extension password"), QStringLiteral("Enter teacher extension password"),
                           QStringLiteral("lock"), this);
    field_->field()->setEchoMode(QLineEdit::Password);
    addContent(field_);
    connect(field_->field(), &QLineEdit::returnPressed, this, &TimeExtensionPasswordDialog::submit);
    addAction(ButtonKind::text, QString(), QStringLiteral("Cancel"), QDialog::Rejected);
    // Runs submit() instead of giving a result code, so an empty field can keep the dialog open.
    addAction(ButtonKind::filled, QStringLiteral("more_time"), QStringLiteral("Extend"), [this] { submit(); });
}

void TimeExtensionPasswordDialog::showEvent(QShowEvent *event) {
    ModalDialog::showEvent(event);
    field_->field()->setFocus();
}

void TimeExtensionPasswordDialog::submit() {
    // Spaces alone count as empty, since the text is trimmed before the test.
    const QString typed = field_->field()->text().trimmed();
    if (typed.isEmpty()) {
        field_->setError(QStringLiteral("Extension password is required."));
        return;
    }
    field_->setError(std::nullopt);
    // Stored before accept(), so that code reacting to the accepted signal already finds the
    // password.
    password_ = typed;
    accept();
}

}  // namespace veltra
