#include "main_host_window.h"

#include "main.h"
#include "platform/plugin_registry.h"
#include "platform/window_manager.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QTimer>

namespace veltra::host {

namespace {
QCoro::Task<> runEngine(QStringList arguments, MainHostWindow *window) {
    using Kind = StartupFailure::Kind;
    try {
        auto starting = veltra::main(std::move(arguments));
        co_await std::move(starting);
    } catch (const StartupFailure &failure) {
        emit window->startupFailed(failure);
    } catch (const std::exception &e) {
        emit window->startupFailed(StartupFailure(Kind::other, e.what()));
    } catch (...) {
        emit window->startupFailed(StartupFailure(Kind::other, "unknown error"));
    }
}
}  // namespace

MainHostWindow::MainHostWindow(QWidget *parent) : QMainWindow(parent) {}

void MainHostWindow::awakeFromNib(const QStringList &arguments) {
    // The engine's view, where the library draws.
    auto *engineView = new QWidget;
    engineView->setObjectName(QStringLiteral("engineView"));
    // Keep the frame the window had before the view went in.
    const QRect frame = geometry();
    setCentralWidget(engineView);
    setGeometry(frame);
    // Plug-ins, in the order the library expects them. Screen information and SQLite need none
    // here: Qt knows the screens, and the library links SQLite itself.
    auto &plugins = platform::PluginRegistry::instance();
    plugins.registerPackageInfo({QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                                 QCoreApplication::applicationDirPath()});
    plugins.registerWindowManager(std::make_shared<platform::QtWindowManager>(this));
    plugins.registerRootView(engineView);
    // The engine runs inside the event loop, so a failure can end it with an exit code.
    QTimer::singleShot(0, this, [this, arguments] { runEngine(arguments, this); });
}

void MainHostWindow::comeForward() {
    QWidget *front = QApplication::activeModalWidget();
    if (!front) front = this;
    if (!front->isVisible()) return;
    front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
    front->raise();
    front->activateWindow();
}

}  // namespace veltra::host
