#pragma once

#include "core/widgets/icon_button.h"

#include <QCoroTask>

#include <functional>

namespace veltra {

// The power button of every screen header: confirms, then closes the main window.
//
//   header->addAction(new AppExitButton(header));                      // confirm and exit
//   new AppExitButton(header, [this] { handleExitApp(); });            // own checks first, ending
//                                                                     // in AppExitButton::confirmAndExit
class AppExitButton : public IconButton {
    Q_OBJECT
public:
    explicit AppExitButton(QWidget *parent = nullptr, std::function<void()> onPressed = {}, bool enabled = true);

    static QString tooltipText() { return QStringLiteral("Exit app"); }

    // Shows the confirmation ("Exit App?"); only "Exit" leads to exitApplication().
    static QCoro::Task<> confirmAndExit(QWidget *context);
    static QCoro::Task<> exitApplication();

private:
    std::function<void()> onPressed_;
};

}  // namespace veltra
