/*
 * Builds a modal warning from a fixed icon, title, text and one filled button; the base dialog
 * does the rest, and the button answers with Accepted, so the caller has one outcome to handle.
 */
#include "features/exam_session/view/window_switch_warning_dialog.h"

#include "core/theme/app_theme.h"

namespace veltra {

WindowSwitchWarningDialog::WindowSwitchWarningDialog(QWidget *parent)
    : ModalDialog({QStringLiteral("warning"), AppTheme::light().colors().error, QStringLiteral("Window Switching Warning"),
                   420, false},
                  parent) {
    addText(QStringLiteral("Changing windows is not allowed during the exam. Another window change will submit the "
                           "exam automatically."));
    addAction(ButtonKind::filled, QStringLiteral("keyboard_return"), QStringLiteral("Return to Exam"), QDialog::Accepted);
}

}  // namespace veltra
