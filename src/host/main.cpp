#include "app_delegate.h"
#include "main_host_window.h"

#include "core/di/injection_container.h"
#include "it_commands.h"
#include "platform/process_end.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv) {
    // IT's command-line modes run without a window or a display.
    if (const auto itExit = veltra::it::runFromCommandLine(argc, argv)) return *itExit;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltra Exam"));
    // The packaged menu entry, so that a desktop shows the window with its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("veltra-exam"));
    veltra::host::AppDelegate delegate(app);
    // A termination signal or the end of the desktop session first writes what waits to be saved.
    veltra::platform::ProcessEnd::instance().install();
    int exitCode = 0;
    {
        veltra::host::MainHostWindow window;
        QObject::connect(&window, &veltra::host::MainHostWindow::startupFailed, &app, [&](const QString &message) {
            std::fprintf(stderr, "Veltra Exam could not start: %s\n", qPrintable(message));
            QCoreApplication::exit(1);
        });
        window.awakeFromNib(QCoreApplication::arguments().mid(1));
        exitCode = QApplication::exec();
        veltra::releaseServices();
    }
    return exitCode;
}
