#pragma once

#include "core/widgets/modal_dialog.h"

#include <QString>

#include <optional>

namespace veltra {

class TextField;

// What the three access dialogs share: a teacher password typed hidden behind a lock icon,
// focused when the dialog opens, checked only for being blank when the student confirms, and
// a back button that closes the dialog with nothing. Enter in any field confirms, since the
// confirm button is the dialog's default button.
class ExamAccessDialog : public ModalDialog {
    Q_OBJECT
public:
    TextField *passwordField() const { return password_; }

protected:
    ExamAccessDialog(const QString &iconName, const QString &title, int maxContentWidth, QWidget *parent);

    // The password field; its message when confirmed blank is requiredMessage.
    TextField *addPasswordField(const QString &label, const QString &hint, const QString &requiredMessage);
    // The back button, then the filled confirm button that runs confirm().
    void addButtons(const QString &backText, const QString &confirmIcon, const QString &confirmText);

    // The trimmed password, or none after showing the required-password message.
    std::optional<QString> validatedPassword();
    // Builds the dialog's input from validatedPassword() and accepts, or stays open.
    virtual void confirm() = 0;

    void showEvent(QShowEvent *event) override;

private:
    TextField *password_ = nullptr;
    QString requiredMessage_;
};

}  // namespace veltra
