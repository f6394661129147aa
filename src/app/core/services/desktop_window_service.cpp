/*
 * Prepares the main window and waits until it is shown or closed. configure passes options and a
 * callback to the window manager; the callback shows the window and fires a Latch, on which the
 * coroutine waits. A window closed before it is ready ends configure with an exception.
 */
#include "core/services/desktop_window_service.h"

#include "core/config/app_config.h"
#include "platform/plugin_registry.h"

#include <QCoroSignal>
#include <QObject>

#include <stdexcept>

namespace veltra {

platform::WindowOptions DesktopWindowService::windowOptions() {
    platform::WindowOptions o;
    o.size = QSize(1280, 800);
    o.center = true;
    o.minimumSize = QSize(1024, 720);
    o.fullScreen = AppConfig::startFullScreen();
    o.backgroundColor = Qt::transparent;
    o.skipTaskbar = false;
    o.title = AppConfig::appName();
    o.titleBarStyle = platform::TitleBarStyle::hidden;
    o.windowButtonVisibility = true;
    return o;
}

QCoro::Task<> DesktopWindowService::configure() {
    // Named: g++ 12 destroys a temporary of a co_await expression twice when the task throws.
    auto configuring = configure(platform::PluginRegistry::instance().windowManager());
    co_await std::move(configuring);
}

namespace {
class Latch : public QObject {
    Q_OBJECT
public:
    // The outcome is stored as well as signalled, so a check made after the signal still finds it.
    bool done = false;
    bool ready = false;
    void fire(bool windowReady) {
        done = true;
        ready = windowReady;
        emit fired();
    }
signals:
    void fired();
};
}  // namespace

QCoro::Task<> DesktopWindowService::configure(platform::WindowManager &wm) {
    wm.ensureInitialized();
    const bool fullScreen = AppConfig::startFullScreen();
    const auto options = windowOptions();
    auto latch = std::make_shared<Latch>();
    // The callback owns a share of the latch but only borrows wm, which must outlive the wait.
    wm.waitUntilReadyToShow(options, [&wm, fullScreen, latch](bool ready) {
        if (ready) {
            if (wm.isMinimized()) wm.restore();
            wm.show();
            if (fullScreen) wm.setFullScreen(true);
            wm.focus();
        }
        latch->fire(ready);
    });
    // The callback may already have run inside waitUntilReadyToShow; waiting then for a signal
    // emitted earlier would never end.
    if (!latch->done) {
        auto firing = qCoro(latch.get(), &Latch::fired);
        co_await std::move(firing);
    }
    if (!latch->ready) throw std::runtime_error("the main window was closed before it could be shown");
}

}  // namespace veltra

#include "desktop_window_service.moc"
