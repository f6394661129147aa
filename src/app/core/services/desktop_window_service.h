#pragma once

#include "platform/window_manager.h"

#include <QCoroTask>

namespace veltra {

// Sizes, titles and shows the main window through the window manager.
class DesktopWindowService {
public:
    static platform::WindowOptions windowOptions();
    static QCoro::Task<> configure();
    static QCoro::Task<> configure(platform::WindowManager &windowManager);
};

}  // namespace veltra
