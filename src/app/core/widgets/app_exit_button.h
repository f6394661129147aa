#pragma once

#include <QCoroTask>
#include <QToolButton>

#include <functional>

class QDialog;

namespace veltra {

// The power button of every screen header: confirms, then closes the main window.
class AppExitButton : public QToolButton {
    Q_OBJECT
public:
    explicit AppExitButton(QWidget *parent = nullptr, std::function<void()> onPressed = {}, bool enabled = true);

    static QString tooltipText() { return QStringLiteral("Exit app"); }

    // Shows the confirmation; only "Exit" leads to exitApplication().
    static QCoro::Task<> confirmAndExit(QWidget *context);
    static QCoro::Task<> exitApplication();
    // The confirmation dialog, built but not shown (tests look inside it).
    static QDialog *buildConfirmDialog(QWidget *parent);

private:
    std::function<void()> onPressed_;
};

}  // namespace veltra
