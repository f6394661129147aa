#pragma once

#include <QMainWindow>
#include <QStringList>

namespace veltra {
class StartupFailure;
}

namespace veltra::host {

// The one window. It creates the view the library draws into, registers the platform
// plug-ins and starts the library's entry point.
class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainHostWindow(QWidget *parent = nullptr);

    // Starts the application; startupFailed tells when start-up fails.
    void awakeFromNib(const QStringList &arguments);
    // Brings the window (or the dialog open in it) to the front, once start-up has shown it.
    void comeForward();

signals:
    void startupFailed(const veltra::StartupFailure &failure);
};

}  // namespace veltra::host
