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

class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowBlur() {}
    virtual void onWindowFocus() {}
    // A close was asked for (title-bar button, keyboard shortcut, the desktop).
    virtual void onWindowClose() {}
};

// The main window as the application sees it; the host provides the implementation.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    virtual void ensureInitialized() = 0;
    // Applies the options before the window is first shown, then calls back.
    virtual void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> callback) = 0;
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
    std::vector<WindowListener *> listeners_;
};

// Over the host's top-level window.
class QtWindowManager : public WindowManager {
public:
    explicit QtWindowManager(QWidget *window);
    ~QtWindowManager() override;

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> callback) override;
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
