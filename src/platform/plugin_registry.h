#pragma once

#include "platform/window_manager.h"

#include <QString>

#include <memory>
#include <stdexcept>

class QWidget;

namespace veltra::platform {

// What the host program hands the library before starting it.
struct PackageInfo {
    QString appName;
    QString version;
    QString executableDir;
};

class PluginRegistry {
public:
    static PluginRegistry &instance();

    void registerPackageInfo(PackageInfo info) { packageInfo_ = std::move(info); }
    void registerWindowManager(std::shared_ptr<WindowManager> wm) { windowManager_ = std::move(wm); }
    // Where the library draws its user interface (the host window's content view).
    void registerRootView(QWidget *view) { rootView_ = view; }

    const PackageInfo &packageInfo() const { return packageInfo_; }
    WindowManager &windowManager() const {
        if (!windowManager_) throw std::logic_error("no window manager registered");
        return *windowManager_;
    }
    std::shared_ptr<WindowManager> windowManagerPtr() const { return windowManager_; }
    QWidget *rootView() const { return rootView_; }

    void reset() { *this = PluginRegistry(); }

private:
    PackageInfo packageInfo_;
    std::shared_ptr<WindowManager> windowManager_;
    QWidget *rootView_ = nullptr;
};

}  // namespace veltra::platform
