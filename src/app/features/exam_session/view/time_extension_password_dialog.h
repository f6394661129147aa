#pragma once

#include "core/widgets/modal_dialog.h"

#include <optional>

namespace veltra {

class TextField;

// "Extend Exam Time": asks for the teacher's extension password. Accepted with the password
// trimmed (password()); Cancel gives none.
class TimeExtensionPasswordDialog : public ModalDialog {
    Q_OBJECT
public:
    TimeExtensionPasswordDialog(qint64 extensionMinutes, QWidget *parent = nullptr);

    std::optional<QString> password() const { return password_; }
    TextField *passwordField() const { return field_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void submit();

    TextField *field_;
    std::optional<QString> password_;
};

}  // namespace veltra
