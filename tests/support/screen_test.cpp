#include "support/screen_test.h"

#include "core/di/injection_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/card_grid.h"
#include "core/widgets/modal_dialog.h"
#include "platform/bloc.h"
#include "platform/navigator.h"
#include "platform/notices.h"
#include "platform/plugin_registry.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace veltra::test {

void ScreenTest::SetUp() {
    // Taken before anything of this test starts. If 1 handler is left from an earlier test,
    // waitUntilIdle() accepts a count of 1 and does not wait for 0.
    handlersBefore_ = platform::BlocBase::handlersInFlight();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) AppTheme::light().apply(*app);
    // The registry is emptied before init() fills it, so no registration or replaced fake carries
    // over from an earlier test.
    sl.reset();
    test::waitFor(init());
    windowManager_ = std::make_shared<FakeWindowManager>();
    window_ = new QWidget;
    window_->setObjectName(QStringLiteral("screenTestWindow"));
    auto *layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    // The navigator is a child of the window, so deleting window_ deletes it too; navigator_ must
    // never be deleted on its own.
    navigator_ = new platform::Navigator(window_);
    layout->addWidget(navigator_);
    auto &plugins = platform::PluginRegistry::instance();
    plugins.registerWindowManager(windowManager_);
    plugins.registerRootView(window_);
}

void ScreenTest::TearDown() {
    // The screens go first, while the services they use still exist. Both pointers are then
    // cleared, because the navigator went with its parent.
    delete window_;
    window_ = nullptr;
    navigator_ = nullptr;
    flushDeletions();
    // Handlers still running finish against the services they hold before those go away.
    if (!waitUntilIdle(10000)) qWarning("a state machine handler of this test is still running at its end");
    platform::PluginRegistry::instance().reset();
    sl.reset();
}

void ScreenTest::setHome(QWidget *page, QSize size) {
    navigator_->setHome(page);
    window_->resize(size);
    window_->show();
    window_->activateWindow();
    // Not QTest::qWaitForWindowExposed: it deletes deleteLater()'d objects before the queued
    // calls addressed to them are delivered.
    const bool exposed = waitUntil([&] { return window_->windowHandle() && window_->windowHandle()->isExposed(); });
    // A non-fatal failure: the test goes on, and showHome() still returns the page.
    if (!exposed) ADD_FAILURE() << "the window was not shown";
}

void ScreenTest::flushDeletions() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ScreenTest::resizeWindow(int width, int height) {
    window_->resize(width, height);
    // Layouts settle through posted events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QWidget *ScreenTest::scrollToCard(const QString &name) const {
    // Where it is: built one after another, the cards far from the last one go again.
    QList<std::pair<CardGrid *, int>> found;
    for (CardGrid *grid : window_->findChildren<CardGrid *>()) {
        if (!grid->isVisible()) continue;
        for (int i = 0; i < grid->count(); ++i)
            if (accessibleName(grid->cardAt(i)) == name) found.append({grid, i});
    }
    if (found.size() != 1) {
        ADD_FAILURE() << "expected one card named \"" << name.toStdString() << "\", found " << found.size();
        return nullptr;
    }
    return found.first().first->cardAt(found.first().second);
}

QString ScreenTest::accessibleName(const QWidget *widget) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(widget));
    return iface ? iface->text(QAccessible::Name) : QString();
}

// With a root, the root itself is a candidate along with its descendants. Without one, the search
// covers the descendants of the window, which include dialogs parented to it, but not the window
// itself. Hidden widgets are dropped, and the name must match exactly.
QList<QWidget *> ScreenTest::namedWidgets(const QString &name, const QWidget *root) const {
    QList<QWidget *> candidates;
    if (root) {
        candidates << const_cast<QWidget *>(root);
        candidates << root->findChildren<QWidget *>();
    } else {
        candidates = window_->findChildren<QWidget *>();
    }
    QList<QWidget *> out;
    for (QWidget *w : candidates)
        if (w->isVisible() && accessibleName(w) == name) out << w;
    return out;
}

bool ScreenTest::waitUntilIdle(int timeoutMs) const { return test::waitUntilIdle(timeoutMs, handlersBefore_); }

void ScreenTest::settle() const {
    EXPECT_TRUE(waitUntilIdle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntilIdle());
}

QList<ModalDialog *> ScreenTest::visibleDialogs() const {
    QList<ModalDialog *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<ModalDialog *>(w); d && d->isVisible()) shown << d;
    return shown;
}

ModalDialog *ScreenTest::waitForDialog(int timeoutMs) const {
    ModalDialog *dialog = nullptr;
    // Each round looks the dialog up afresh, since the active modal widget can change while events
    // are processed. After a timeout the result is null if the last lookup found no ModalDialog.
    waitUntil(
        [&] {
            dialog = qobject_cast<ModalDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        },
        timeoutMs);
    return dialog;
}

bool ScreenTest::chooseMenuEntry(const QString &text) const {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return false;
    for (QAction *action : menu->actions()) {
        // The comparison is exact, so a mnemonic marker counts: an entry with the text "&Open" is
        // not found as "Open".
        if (action->text() != text) continue;
        // The entry is made current first, because Return triggers the menu's current entry. The
        // loop ends right after it, as the triggered action may change or close the menu.
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
    }
    return false;
}

QString ScreenTest::notice() const { return platform::Notices::current(window_); }

void ScreenTest::click(QWidget *widget) const {
    // find() returns null after recording its failure, so a null here adds another failure and
    // leaves the test running rather than crashing it.
    if (!widget) {
        ADD_FAILURE() << "click on a missing widget";
        return;
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void ScreenTest::pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers) const {
    if (!widget) {
        ADD_FAILURE() << "key press on a missing widget";
        return;
    }
    QTest::keyClick(widget, key, modifiers);
}

}  // namespace veltra::test
