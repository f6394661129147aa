#include "core/services/desktop_window_service.h"

#include "core/config/app_config.h"
#include "platform/plugin_registry.h"

#include <QCoroSignal>
#include <QObject>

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
    co_await configure(platform::PluginRegistry::instance().windowManager());
}

namespace {
class Latch : public QObject {
    Q_OBJECT
public:
    bool done = false;
    void fire() {
        done = true;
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
    wm.waitUntilReadyToShow(options, [&wm, fullScreen, latch] {
        if (wm.isMinimized()) wm.restore();
        wm.show();
        if (fullScreen) wm.setFullScreen(true);
        wm.focus();
        latch->fire();
    });
    if (!latch->done) co_await qCoro(latch.get(), &Latch::fired);
}

}  // namespace veltra

#include "desktop_window_service.moc"
