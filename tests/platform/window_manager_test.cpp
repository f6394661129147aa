#include "platform/window_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <memory>

using veltra::platform::QtWindowManager;
using veltra::platform::WindowListener;

namespace {

struct Counting : WindowListener {
    int closes = 0;
    std::function<void()> onClose;
    void onWindowClose() override {
        ++closes;
        if (onClose) onClose();
    }
};

TEST(WindowManagerTest, ListenersThatAreGoneAreNotTold) {
    QWidget window;
    QtWindowManager wm(&window);
    // A close asked of a window that refuses to close tells the listeners.
    wm.setPreventClose(true);
    Counting stays;
    auto destroyedFirst = std::make_unique<Counting>();
    auto removedByAnother = std::make_unique<Counting>();
    wm.addListener(&stays);
    wm.addListener(destroyedFirst.get());
    wm.addListener(removedByAnother.get());
    destroyedFirst.reset();  // never unregistered
    // The first one told destroys the last one before its turn.
    stays.onClose = [&] { removedByAnother.reset(); };
    wm.close();
    EXPECT_EQ(stays.closes, 1);

    stays.onClose = [&] { wm.removeListener(&stays); };
    wm.close();
    wm.close();
    EXPECT_EQ(stays.closes, 2) << "removed itself while being told";
}

}  // namespace
