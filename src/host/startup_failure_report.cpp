/*
 * Turns a StartupFailure into one line on standard error and, where a window can be seen, a
 * message box. Both routes end in QCoreApplication::exit(1), which has an effect only once the
 * event loop runs. The host therefore reports from the window's signal or a zero timer, after
 * exec() has begun.
 */
#include "startup_failure_report.h"

#include "core/config/app_config.h"
#include "main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

namespace veltra::host {

bool canShowWindows() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QMessageBox *startupFailureWindow(const StartupFailure &failure, const QString &appName) {
    auto *box = new QMessageBox(QMessageBox::Critical, appName, failure.sentence(), QMessageBox::Close);
    QString details = QStringLiteral("For IT: %1").arg(failure.cause());
    // The path is added only when the cause does not already name it, so IT does not read it
    // twice.
    if (!failure.path().isEmpty() && !failure.cause().contains(failure.path()))
        details += (QFileInfo(failure.path()).isDir() ? QStringLiteral("\nFolder: %1") : QStringLiteral("\nFile: %1"))
                       .arg(failure.path());
    box->setInformativeText(details);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAccessibleName(appName);
    box->setAccessibleDescription(failure.sentence());
    box->setWindowModality(Qt::ApplicationModal);
    // The box has no parent and frees itself on closing, so a caller must not delete or use it
    // after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDefaultButton(QMessageBox::Close);
    box->setEscapeButton(QMessageBox::Close);
    return box;
}

void reportStartupFailure(const StartupFailure &failure) {
    QString line = failure.cause();
    if (!failure.path().isEmpty() && !line.contains(failure.path())) line += QStringLiteral(" (%1)").arg(failure.path());
    std::fprintf(stderr, "Veltra Exam could not start: %s\n", qPrintable(line));
    if (!canShowWindows()) {
        QCoreApplication::exit(1);
        return;
    }
    // Only the button ends the program, and with its own exit code.
    QApplication::setQuitOnLastWindowClosed(false);
    QString appName = QCoreApplication::applicationName();
    try {
        if (const QString configured = AppConfig::appName(); !configured.trimmed().isEmpty()) appName = configured;
    } catch (const std::exception &) {
        // The settings were not read: the program's own name.
    }
    QMessageBox *box = startupFailureWindow(failure, appName);
    // finished comes from the button, Enter and Escape alike, so each of these gives exit code 1.
    QObject::connect(box, &QDialog::finished, qApp, [] { QCoreApplication::exit(1); });
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace veltra::host
