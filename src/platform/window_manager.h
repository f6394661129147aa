#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace veltra::platform {

enum class TitleBarStyle { normal, hidden };

struct WindowOptions {
    QSize size;
    bool center = false;
    QSize minimumSize;
    bool fullScreen = false;
    QColor backgroundColor;
    bool skipTaskbar = false;
    QString title;
    TitleBarStyle titleBarStyle = TitleBarStyle::normal;
    bool windowButtonVisibility = true;
};

// Told about the main window. A listener that is destroyed while registered is simply no longer
// told: it need not unregister first (though it may, at any time, even while being told).
class WindowListener {
public:
    WindowListener() = default;
    WindowListener(const WindowListener &) {}
    WindowListener &operator=(const WindowListener &) { return *this; }
    virtual ~WindowListener() = default;
    // The application stopped being the active one: another program or the desktop has the
    // keyboard focus. Focus moving between the application's own windows is not told.
    virtual void onWindowBlur() {}
    // The application is the active one again.
    virtual void onWindowFocus() {}
    // A close was asked for (title-bar button, keyboard shortcut, the desktop).
    virtual void onWindowClose() {}

private:
    friend class WindowManager;
    // Expires with the listener; a manager holds it weakly to know the listener is gone.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// The main window as the application sees it; the host provides the implementation.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    virtual void ensureInitialized() = 0;
    // Applies the options before the window is first shown, then calls back with true; calls back
    // with false instead when the window is gone before it could be shown.
    virtual void waitUntilReadyToShow(const WindowOptions &options, std::function<void(bool ready)> callback) = 0;
    virtual void show() = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void focus() = 0;
    virtual bool isFocused() const = 0;
    virtual void close() = 0;
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;

    void addListener(WindowListener *listener);
    void removeListener(WindowListener *listener);

protected:
    void notifyBlur();
    void notifyFocus();
    void notifyClose();

private:
    struct Registration {
        WindowListener *listener;
        std::weak_ptr<const int> alive;
    };
    void notify(void (WindowListener::*event)());
    std::vector<Registration> listeners_;
};

// Over the host's top-level window.
class QtWindowManager : public WindowManager {
public:
    explicit QtWindowManager(QWidget *window);
    ~QtWindowManager() override;

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void(bool ready)> callback) override;
    void show() override;
    bool isMinimized() const override;
    void restore() override;
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() const override;
    void focus() override;
    bool isFocused() const override;
    void close() override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return preventClose_; }

    QWidget *window() const;

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
    bool preventClose_ = false;
};

}  // namespace veltra::platform
