#include "platform/window_manager.h"

#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace veltra::platform {

void WindowManager::addListener(WindowListener *listener) {
    if (!listener) return;
    // Forget listeners that went away without unregistering.
    std::erase_if(listeners_, [](const Registration &r) { return r.alive.expired(); });
    const bool known = std::any_of(listeners_.begin(), listeners_.end(),
                                   [listener](const Registration &r) { return r.listener == listener; });
    if (!known) listeners_.push_back({listener, listener->alive_});
}

void WindowManager::removeListener(WindowListener *listener) {
    std::erase_if(listeners_, [listener](const Registration &r) { return r.listener == listener; });
}

void WindowManager::notify(void (WindowListener::*event)()) {
    // A listener may remove or destroy itself or another one while being told: work on a copy,
    // and tell only those still alive and still registered at their turn.
    const std::vector<Registration> snapshot = listeners_;
    for (const Registration &r : snapshot) {
        const std::shared_ptr<const int> alive = r.alive.lock();
        if (!alive) continue;
        const bool registered = std::any_of(listeners_.begin(), listeners_.end(),
                                            [&r](const Registration &now) { return now.listener == r.listener; });
        if (registered) (r.listener->*event)();
    }
}

void WindowManager::notifyBlur() { notify(&WindowListener::onWindowBlur); }
void WindowManager::notifyFocus() { notify(&WindowListener::onWindowFocus); }
void WindowManager::notifyClose() { notify(&WindowListener::onWindowClose); }

class QtWindowManager::Filter : public QObject {
public:
    Filter(QtWindowManager *owner, QWidget *window) : owner_(owner), window_(window) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != window_) return false;
        // The title-bar button, Alt+F4 and the desktop's close request all arrive as a close event.
        if (event->type() == QEvent::Close && !closingForReal_ && owner_->preventClose_) {
            event->ignore();
            owner_->notifyClose();
            return true;
        }
        return false;
    }
    // The main window losing activation is no switch: our own dialogs, menus, pop-ups, tooltips
    // and input-method windows take it too. The application as a whole becoming inactive is:
    // another program's window or the desktop has the keyboard focus. Qt reports that on X11 and
    // on Wayland alike, and bridges the moment between two of our own windows.
    void applicationStateChanged(Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active == active_) return;
        active_ = active;
        if (!window_) return;
        if (active) owner_->notifyFocus();
        else owner_->notifyBlur();
    }
    QtWindowManager *owner_;
    QPointer<QWidget> window_;
    bool closingForReal_ = false;
    bool active_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
};

QtWindowManager::QtWindowManager(QWidget *window) : filter_(std::make_unique<Filter>(this, window)) {
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, filter_.get(),
                         [filter = filter_.get()](Qt::ApplicationState state) { filter->applicationStateChanged(state); });
}

QtWindowManager::~QtWindowManager() = default;

QWidget *QtWindowManager::window() const { return filter_->window_; }

void QtWindowManager::ensureInitialized() {}

void QtWindowManager::waitUntilReadyToShow(const WindowOptions &options, std::function<void(bool ready)> callback) {
    QWidget *w = window();
    if (!w) {
        if (callback) callback(false);
        return;
    }
    w->setWindowTitle(options.title);
    if (options.minimumSize.isValid()) w->setMinimumSize(options.minimumSize);
    if (options.size.isValid()) w->resize(options.size.expandedTo(w->minimumSize()));
    if (options.center) {
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
        }
    }
    // The hidden title bar is a macOS look; on other desktops the window keeps its frame.
    if (options.fullScreen) w->setWindowState(w->windowState() | Qt::WindowFullScreen);
    // Called back from the event loop, as a window becomes ready asynchronously; a window
    // destroyed before that gets its answer too, so nobody waits for ever.
    auto answer = [callback = std::make_shared<std::function<void(bool)>>(std::move(callback))](bool ready) {
        const auto once = std::exchange(*callback, nullptr);
        if (once) once(ready);
    };
    QObject::connect(w, &QObject::destroyed, [answer] { answer(false); });
    QTimer::singleShot(0, w, [answer] { answer(true); });
}

void QtWindowManager::show() {
    if (QWidget *w = window()) w->show();
}

bool QtWindowManager::isMinimized() const {
    QWidget *w = window();
    return w && w->isMinimized();
}

void QtWindowManager::restore() {
    if (QWidget *w = window()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

void QtWindowManager::setFullScreen(bool fullScreen) {
    QWidget *w = window();
    if (!w) return;
    if (fullScreen) w->showFullScreen();
    else w->showNormal();
}

bool QtWindowManager::isFullScreen() const {
    QWidget *w = window();
    return w && w->isFullScreen();
}

void QtWindowManager::focus() {
    if (QWidget *w = window()) {
        if (w->isMinimized()) restore();
        w->raise();
        w->activateWindow();
    }
}

bool QtWindowManager::isFocused() const {
    QWidget *w = window();
    return w && w->isActiveWindow();
}

void QtWindowManager::close() {
    QWidget *w = window();
    if (!w) return;
    if (preventClose_) {
        notifyClose();
        return;
    }
    filter_->closingForReal_ = true;
    w->close();
    filter_->closingForReal_ = false;
}

void QtWindowManager::setPreventClose(bool prevent) { preventClose_ = prevent; }

}  // namespace veltra::platform
