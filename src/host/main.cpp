#include "app_delegate.h"
#include "main_host_window.h"
#include "startup_failure_report.h"

#include "core/di/injection_container.h"
#include "core/services/velopack_startup_service.h"
#include "it_commands.h"
#include "main.h"
#include "platform/font_warm_up.h"
#include "platform/network_proxy.h"
#include "platform/process_end.h"
#include "platform/single_instance.h"
#include "platform/sqlite/database.h"
#include "readiness/readiness_check.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv) {
    // Every request of every mode: the environment's proxy first, then the desktop's.
    veltra::platform::useEnvironmentProxiesFirst();
    // IT's command-line modes run without a window or a display.
    if (const auto checkExit = veltra::readiness::runFromCommandLine(argc, argv)) return *checkExit;
    if (const auto itExit = veltra::it::runFromCommandLine(argc, argv)) return *itExit;
    using veltra::platform::SingleInstance;
    QApplication app(argc, argv);
    // Beside the rest of start-up, which reaches the first screen's fonts only later.
    const veltra::platform::FontWarmUp fonts;
    QApplication::setApplicationName(QStringLiteral("Veltra Exam"));
    // The packaged menu entry, so that a desktop shows the window with its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("veltra-exam"));
    // One client per user: a second start (a double click while start-up is slow) brings the
    // running one forward and ends. An installer hook runs beside the client it updates.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    SingleInstance instance(veltra::clientInstanceName());
    const SingleInstance::Claim claim = veltra::VelopackStartupService::containsStartupCommand(arguments)
                                            ? SingleInstance::Claim::primary
                                            : instance.claim();
    if (claim == SingleInstance::Claim::forwarded) return 0;
    veltra::host::AppDelegate delegate(app);
    // A termination signal or the end of the desktop session first writes what waits to be saved.
    veltra::platform::ProcessEnd::instance().install();
    int exitCode = 0;
    {
        using veltra::host::MainHostWindow;
        MainHostWindow window;
        QObject::connect(&instance, &SingleInstance::comeForwardRequested, &window, &MainHostWindow::comeForward);
        QObject::connect(&window, &MainHostWindow::startupFailed, &app, [&window](const veltra::StartupFailure &f) {
            window.hide();
            veltra::host::reportStartupFailure(f);
        });
        if (claim == SingleInstance::Claim::primary) {
            window.awakeFromNib(arguments);
        } else {
            QTimer::singleShot(0, &app, [&instance] {
                veltra::host::reportStartupFailure(veltra::StartupFailure(
                    veltra::StartupFailure::Kind::alreadyRunning,
                    "another process of this user holds the client's lock and does not answer",
                    SingleInstance::lockPath(instance.name())));
            });
        }
        exitCode = QApplication::exec();
        // Longer than SQLite's busy wait, so a statement that waits for a lock still ends here.
        if (!veltra::platform::sqlite::Worker::finish(std::chrono::seconds(10)))
            qWarning("the local database was still busy as the client ended");
        veltra::releaseServices();
    }
    return exitCode;
}
