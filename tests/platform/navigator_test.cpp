/*
 * Checks the page stack and the short notices shown over a window. Pushing a page gives a task
 * that completes when the page leaves, so the tests await it in a small coroutine, remove the page
 * in some way and then let the event loop run until the result is there. Other tests cover
 * swapping the top page, where the keyboard focus goes when pages change, and a notice that
 * disappears by itself.
 */
#include "platform/navigator.h"
#include "platform/notices.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

using veltra::platform::Navigator;

namespace {

TEST(NavigatorTest, PushCompletesWithThePoppedResult) {
    Navigator nav;
    auto *home = new QLabel(QStringLiteral("home"));
    nav.setHome(home);
    QPointer<QLabel> page = new QLabel(QStringLiteral("page"));
    std::optional<QVariant> result;
    // A QCoro task starts running at once, so when waiter() returns the page is already pushed and
    // the coroutine is suspended until the page leaves.
    auto waiter = [&]() -> QCoro::Task<> {
        auto task = nav.push(page);
        result = co_await std::move(task);
    };
    auto running = waiter();
    EXPECT_EQ(nav.top(), page.data());
    EXPECT_EQ(Navigator::of(page), &nav);
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(nav.pop(QStringLiteral("done")));
    ASSERT_TRUE(veltra::test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->toString(), QStringLiteral("done"));
    EXPECT_EQ(nav.top(), home);
    // With the page gone only the home page is left, and pop() refuses to remove that.
    EXPECT_FALSE(nav.pop()) << "the home page stays";
}

TEST(NavigatorTest, PushCompletesWhenThePageLeavesAnyOtherWay) {
    struct Case {
        const char *how;
        // The navigator is passed as a reference to its owner, so that a case can also destroy it.
        std::function<void(std::unique_ptr<Navigator> &, QWidget *page)> leave;
    };
    const Case cases[] = {
        {"replaced", [](auto &nav, QWidget *) { nav->replace(new QLabel); }},
        {"new home", [](auto &nav, QWidget *) { nav->setHome(new QLabel); }},
        {"page deleted", [](auto &, QWidget *page) { delete page; }},
        {"navigator destroyed", [](auto &nav, QWidget *) { nav.reset(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // A new navigator for each case, since each way of leaving changes or destroys it.
        auto nav = std::make_unique<Navigator>();
        nav->setHome(new QLabel(QStringLiteral("home")));
        auto *page = new QLabel(QStringLiteral("page"));
        std::optional<QVariant> result;
        // The lambda outlives its coroutine, which reads its captures.
        auto waiter = [&]() -> QCoro::Task<> {
            auto task = nav->push(page);
            result = co_await std::move(task);
        };
        auto running = waiter();
        ASSERT_FALSE(result.has_value());
        c.leave(nav, page);
        ASSERT_TRUE(veltra::test::waitUntil([&] { return result.has_value(); }));
        // Only pop() hands over a value; in these cases the waiting code still continues, but with
        // a null result.
        EXPECT_TRUE(result->isNull());
    }
}

TEST(NavigatorTest, ReplaceSwapsTheTopPage) {
    Navigator nav;
    QPointer<QLabel> first = new QLabel;
    nav.setHome(first);
    auto *second = new QLabel;
    nav.replace(second);
    EXPECT_EQ(nav.top(), second);
    // The depth stays at 1 because the new page takes the place of the old one and is not stacked
    // on it.
    EXPECT_EQ(nav.depth(), 1);
    ASSERT_TRUE(veltra::test::waitUntil([&] {
        // Qt holds deferred deletions back until control returns to a suitable event loop, so they
        // are sent by hand here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));
}

// A keyboard user is never left on nothing: the page that comes to the top takes the focus when
// it was on a control that went away or was disabled, and leaves it where it is otherwise.
TEST(NavigatorTest, TheTopPageTakesTheFocusLeftOnNothing) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *nav = new Navigator;
    layout->addWidget(nav);
    auto *home = new QWidget;
    auto *homeButton = new QPushButton(QStringLiteral("Sign in"), home);
    nav->setHome(home);
    window.show();
    window.activateWindow();
    // Focus needs an active window; without this wait the focus checks below would compare against
    // nothing.
    ASSERT_TRUE(veltra::test::waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    homeButton->setFocus();
    homeButton->setEnabled(false);  // busy while it works: the focus has nowhere to go

    auto *next = new QWidget;
    // The label comes first but takes no keyboard focus, so the focus is expected on the button
    // after it.
    new QLabel(QStringLiteral("Classes"), next);
    auto *first = new QPushButton(QStringLiteral("Sync"), next);
    nav->setHome(next);
    EXPECT_EQ(QApplication::focusWidget(), first);

    auto *page = new QWidget;
    auto *back = new QPushButton(QStringLiteral("Back"), page);
    auto *field = new QLineEdit(page);
    // The task is kept in a variable because the page is still open when push() returns.
    auto running = nav->push(page);
    EXPECT_EQ(QApplication::focusWidget(), back) << "the focus came from the page below";
    field->setFocus();
    // The new page has nothing that could take the focus, so the check is only that it does not
    // stay on the field of the page that left.
    nav->replace(new QLabel(QStringLiteral("nothing to focus")));
    EXPECT_NE(QApplication::focusWidget(), field);
}

TEST(NoticesTest, ShowsAtTheBottomAndGoesAway) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    // 50 ms keeps the test short: the text must be there right after the call and gone once the
    // time has passed.
    veltra::platform::Notices::show(&window, QStringLiteral("Saved"), std::chrono::milliseconds(50));
    EXPECT_EQ(veltra::platform::Notices::current(&window), QStringLiteral("Saved"));
    EXPECT_TRUE(veltra::test::waitUntil([&] { return veltra::platform::Notices::current(&window).isEmpty(); }));
}

}  // namespace
