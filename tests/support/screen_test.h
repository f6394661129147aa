#pragma once

#include "support/fake_window_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace veltra::platform {
class Navigator;
}

namespace veltra {
class ModalDialog;
}

namespace veltra::test {

// The base of a screen test: a themed main window with the navigator, every real registration
// of the service registry (swap fakes in with sl.replaceSingleton in SetUp or the test), and a
// fake window manager in the plug-in registry. Widgets are found by what a screen reader calls
// them; waiting is for a condition or for every state machine to have handled its events,
// never for a fixed time.
//
//   class ClassListScreenTest : public test::ScreenTest {
//   protected:
//       void SetUp() override {
//           ScreenTest::SetUp();
//           sl.replaceSingleton<LocalDatabase>(school.database());
//       }
//   };
//   TEST_F(ClassListScreenTest, ...) {
//       showHome(new ClassListScreen(user));
//       ASSERT_TRUE(waitUntilIdle());
//       click(find<QAbstractButton>("With exams"));
//       EXPECT_EQ(find<QLabel>("2 of 5")->isVisible(), true);
//   }
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QWidget *window() const { return window_; }
    platform::Navigator *navigator() const { return navigator_; }
    FakeWindowManager &windowManager() const { return *windowManager_; }

    // Makes page the navigator's home, shows the window at the size given and returns page.
    template <typename Page>
    Page *showHome(Page *page, QSize size = QSize(1280, 800)) {
        setHome(page, size);
        return page;
    }
    void resizeWindow(int width, int height);

    // The accessible name of a widget: what a screen reader announces.
    static QString accessibleName(const QWidget *widget);
    // Visible widgets of type T named name, below root (the window and its dialogs by default).
    template <typename T = QWidget>
    QList<T *> findAll(const QString &name, const QWidget *root = nullptr) const {
        QList<T *> out;
        for (QWidget *w : namedWidgets(name, root))
            if (auto *t = qobject_cast<T *>(w)) out << t;
        return out;
    }
    // The one visible widget named name; fails the test (and returns null) unless exactly one.
    template <typename T = QWidget>
    T *find(const QString &name, const QWidget *root = nullptr) const {
        const QList<T *> found = findAll<T>(name, root);
        if (found.size() != 1) {
            ADD_FAILURE() << "expected one visible widget named \"" << name.toStdString() << "\", found "
                          << found.size();
            return nullptr;
        }
        return found.first();
    }
    bool isShown(const QString &name, const QWidget *root = nullptr) const { return !namedWidgets(name, root).isEmpty(); }
    // The card named name in the window's card grid, scrolled to as a student would scroll to it
    // (a grid builds only the cards in view); fails the test (and returns null) unless there is
    // one.
    QWidget *scrollToCard(const QString &name) const;

    // Processes events until no state machine handler started by this test is running and
    // nothing is queued; false when that does not happen in time. (A handler of an earlier test
    // that never finished, because its test tore its database down under it, does not count.)
    bool waitUntilIdle(int timeoutMs = 10000) const;
    // waitUntilIdle(), the calls that queued meanwhile, and waitUntilIdle() again: a handler that
    // ends often queues the next step (a coroutine's resume, a dialog's opening). Fails the test
    // when the screen does not come to rest.
    void settle() const;
    // The modal dialog on show, once one is.
    ModalDialog *waitForDialog(int timeoutMs = 5000) const;
    // The modal dialogs on show now.
    QList<ModalDialog *> visibleDialogs() const;
    // Triggers the entry of the popup menu on show; false when there is none or no such entry.
    bool chooseMenuEntry(const QString &text) const;
    // The transient notice on show in the window ("" when none).
    QString notice() const;

    // Deletes what was deleteLater()'d, after delivering every queued call first: a queued
    // resume of a coroutine must not lose its receiver to an early deletion. Use it instead of
    // sendPostedEvents(nullptr, QEvent::DeferredDelete) (and instead of QTest::qWait, which does that).
    static void flushDeletions();

    void click(QWidget *widget) const;
    void pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;

private:
    void setHome(QWidget *page, QSize size);
    QList<QWidget *> namedWidgets(const QString &name, const QWidget *root) const;

    QWidget *window_ = nullptr;
    platform::Navigator *navigator_ = nullptr;
    int handlersBefore_ = 0;
    std::shared_ptr<FakeWindowManager> windowManager_;
};

}  // namespace veltra::test
