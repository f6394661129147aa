#include "platform/window_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>

using veltra::platform::QtWindowManager;
using veltra::platform::WindowListener;

namespace {

struct Counting : WindowListener {
    int closes = 0, blurs = 0, focuses = 0;
    std::function<void()> onClose;
    void onWindowBlur() override { ++blurs; }
    void onWindowFocus() override { ++focuses; }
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

TEST(WindowManagerTest, OnlyTheApplicationBecomingInactiveIsABlur) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    settle();
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QtWindowManager wm(&window);
    Counting listener;
    wm.addListener(&listener);

    // Our own windows take the focus from the main window: never a switch.
    QDialog dialog(&window);
    dialog.setModal(true);
    dialog.open();
    dialog.activateWindow();
    settle();
    dialog.done(QDialog::Rejected);
    settle();
    QMenu menu(&window);
    menu.addAction(QStringLiteral("Entry"));
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    settle();
    menu.close();
    window.activateWindow();
    settle();
    EXPECT_EQ(listener.blurs, 0);

    // What the window system reports when another program or the desktop takes the focus and
    // gives it back (offscreen has no other program).
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    emit app->applicationStateChanged(Qt::ApplicationInactive);
    emit app->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(listener.blurs, 1) << "one switch, however deep the application went";
    emit app->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(listener.focuses, 1);
    emit app->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(listener.blurs, 2);
    emit app->applicationStateChanged(Qt::ApplicationActive);
}

}  // namespace
