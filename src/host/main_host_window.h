#pragma once

#include <QMainWindow>
#include <QStringList>

namespace veltra::host {

// The one window. It creates the view the library draws into, registers the platform
// plug-ins and starts the library's entry point.
class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainHostWindow(QWidget *parent = nullptr);

    // Starts the application; exitCode is set and the event loop left when start-up fails.
    void awakeFromNib(const QStringList &arguments);

signals:
    void startupFailed(const QString &message);
};

}  // namespace veltra::host
