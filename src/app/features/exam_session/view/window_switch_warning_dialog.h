#pragma once

#include "core/widgets/modal_dialog.h"

namespace veltra {

// "Window Switching Warning", shown after the first window switch of an attempt. Only its one
// button, "Return to Exam" (Accepted), closes it: not Escape, a back action or the title bar.
class WindowSwitchWarningDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit WindowSwitchWarningDialog(QWidget *parent = nullptr);
};

}  // namespace veltra
