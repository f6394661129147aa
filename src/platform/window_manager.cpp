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

namespace veltra::platform {

void WindowManager::addListener(WindowListener *listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void WindowManager::removeListener(WindowListener *listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Listeners may remove themselves while being told, so iterate over a copy.
void WindowManager::notifyBlur() {
    for (auto *l : std::vector(listeners_)) l->onWindowBlur();
}
void WindowManager::notifyFocus() {
    for (auto *l : std::vector(listeners_)) l->onWindowFocus();
}
void WindowManager::notifyClose() {
    for (auto *l : std::vector(listeners_)) l->onWindowClose();
}

class QtWindowManager::Filter : public QObject {
public:
    Filter(QtWindowManager *owner, QWidget *window) : owner_(owner), window_(window) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != window_) return false;
        switch (event->type()) {
        case QEvent::WindowDeactivate: owner_->notifyBlur(); break;
        case QEvent::WindowActivate: owner_->notifyFocus(); break;
        case QEvent::Close:
            if (!closingForReal_ && owner_->preventClose_) {
                event->ignore();
                owner_->notifyClose();
                return true;
            }
            break;
        default: break;
        }
        return false;
    }
    QtWindowManager *owner_;
    QPointer<QWidget> window_;
    bool closingForReal_ = false;
};

QtWindowManager::QtWindowManager(QWidget *window) : filter_(std::make_unique<Filter>(this, window)) {}

QtWindowManager::~QtWindowManager() = default;

QWidget *QtWindowManager::window() const { return filter_->window_; }

void QtWindowManager::ensureInitialized() {}

void QtWindowManager::waitUntilReadyToShow(const WindowOptions &options, std::function<void()> callback) {
    QWidget *w = window();
    if (!w) return;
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
    // Called back from the event loop, as a window becomes ready asynchronously.
    QTimer::singleShot(0, w, [callback = std::move(callback)] {
        if (callback) callback();
    });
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
