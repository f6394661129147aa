// The kit's keyboard paths and what it says to screen readers on its own.

#include "core/widgets/app_button.h"
#include "core/widgets/card.h"
#include "core/widgets/card_grid.h"
#include "core/widgets/filter_bar.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/kit_accessibility.h"
#include "core/widgets/message_view.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/text_field.h"
#include "platform/notices.h"
#include "support/accessibility_audit.h"
#include "support/screen_test.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

namespace veltra {
namespace {

// What a screen reader is being told in the window: the notifications on show. (Over AT-SPI
// each one is heard as it appears; the offscreen test platform has no bridge to listen on.)
QStringList notifications(QWidget *window) {
    QStringList said;
    // The search covers all descendants, and isVisible() drops those on a hidden page of a stack.
    // A widget may have no accessible interface, so the pointer is tested before its role is read.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (w->isVisible() && iface && iface->role() == QAccessible::Notification)
            said << iface->text(QAccessible::Name);
    }
    return said;
}

// Both pointers are parameters and so are kept in the coroutine's own frame, but what they point
// to must live until the dialog has closed. The flag is set only after openAndWait has finished,
// which lets a test wait for the whole closing and not just for the dialog to vanish.
QCoro::Task<> awaitClosing(ModalDialog *dialog, bool *closed) {
    co_await ModalDialog::openAndWait(dialog);
    *closed = true;
}

class KitAccessibilityTest : public test::ScreenTest {
protected:
    // The content goes under a fresh page, which the window then shows; the page is returned, not
    // the content.
    QWidget *page(QWidget *content) {
        auto *p = new QWidget;
        auto *layout = new QVBoxLayout(p);
        layout->addWidget(content);
        showHome(p, QSize(1280, 800));
        return p;
    }
};

TEST_F(KitAccessibilityTest, ArrowKeysMoveAcrossTheCardGrid) {
    // Three columns; seven cards: rows 0-2, 3-5 and a last row with card 6 alone.
    auto *grid = new CardGrid({{{0, 3}}, 120, 10});
    QList<QWidget *> cards;
    for (int i = 0; i < 7; ++i) {
        auto *card = new Card(QColor(Qt::blue));
        card->setAccessibleName(QStringLiteral("Card %1").arg(i));
        cards << card;
    }
    grid->setCards(cards);
    page(grid);
    // Where `from` equals `to`, the key must leave the focus where it is.
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // Down adds one row of three: card 1 goes to 4. From card 5 that would be 8, which does not
    // exist, so the focus lands on 6, the last card. Left and Right follow the order of the cards
    // and cross row ends.
    const Case cases[] = {
        {0, Qt::Key_Right, 1}, {2, Qt::Key_Right, 3},  // on to the next row
        {3, Qt::Key_Left, 2},  {0, Qt::Key_Left, 0},   // nothing before the first
        {1, Qt::Key_Down, 4},  {4, Qt::Key_Up, 1},     {1, Qt::Key_Up, 1},
        {5, Qt::Key_Down, 6},  // to the last card of a shorter last row
        {6, Qt::Key_Down, 6},  {6, Qt::Key_Right, 6},  {4, Qt::Key_End, 6}, {5, Qt::Key_Home, 0},
    };
    for (const Case &c : cases) {
        // Each case sets its own starting point, so one failure does not upset the next.
        cards[c.from]->setFocus();
        pressKey(cards[c.from], c.key);
        EXPECT_TRUE(cards[c.to]->hasFocus()) << c.from << " key " << c.key << " expected " << c.to;
    }
}

TEST_F(KitAccessibilityTest, ActivatableCardIsOneStopUnlessAButtonHasAnActionOfItsOwn) {
    // The first round has only the button that repeats the card's action; the second adds one with
    // an action of its own.
    for (const bool withExtend : {false, true}) {
        SCOPED_TRACE(withExtend ? "with Extend" : "one action");
        auto *card = new Card(QColor(Qt::blue));
        card->setAccessibleName(QStringLiteral("Midterm exam, Available"));
        auto *layout = new QVBoxLayout(card);
        auto *start = new AppButton(ButtonKind::tonal, QString(), QStringLiteral("Start"), card);
        layout->addWidget(start);
        AppButton *extend = nullptr;
        if (withExtend) {
            extend = new AppButton(ButtonKind::outlined, QString(), QStringLiteral("Extend"), card);
            layout->addWidget(extend);
            // This exempts Extend from losing its place in the Tab order; Start is not exempted
            // and becomes NoFocus.
            card->keepFocusable(extend);
        }
        int activations = 0;
        QObject::connect(card, &Card::activated, card, [&] { ++activations; });
        // Start has no separate effect: its click runs the card's activate(), which raises the
        // same signal as pressing the card.
        QObject::connect(start, &QPushButton::clicked, card, &Card::activate);
        page(card);
        EXPECT_EQ(start->focusPolicy(), Qt::NoFocus) << "the card itself is the stop for its action";
        if (extend) {
            EXPECT_EQ(extend->focusPolicy(), Qt::StrongFocus);
        }
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(card);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->childCount() > 0, withExtend) << "read as one item unless something in it acts alone";
        // Pressed the way a screen reader does it, through the accessible interface. This press
        // and the click on Start make the two activations expected below.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        click(start);
        EXPECT_EQ(activations, 2);
    }
}

// Keyboard users press Enter: it does what Space does on every kind of focused control, and no
// more, in dialogs too; Enter in a dialog's field answers with the default button.
TEST_F(KitAccessibilityTest, EnterPressesTheFocusedControlAsSpaceDoes) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    int presses = 0;
    const auto counted = [&](QAbstractButton *b) {
        QObject::connect(b, &QAbstractButton::clicked, content, [&] { ++presses; });
        layout->addWidget(b);
        return b;
    };
    auto *plainTool = new QToolButton;
    plainTool->setText(QStringLiteral("Plain tool"));
    plainTool->setFocusPolicy(Qt::StrongFocus);
    auto *card = new Card(QColor(Qt::blue));
    card->setAccessibleName(QStringLiteral("Midterm exam, Available"));
    QObject::connect(card, &Card::activated, content, [&] { ++presses; });
    auto *cardLayout = new QVBoxLayout(card);
    auto *extend = new AppButton(ButtonKind::outlined, QString(), QStringLiteral("Extend"), card);
    QObject::connect(extend, &QPushButton::clicked, content, [&] { ++presses; });
    cardLayout->addWidget(extend);
    card->keepFocusable(extend);
    layout->addWidget(card);
    struct Case {
        const char *name;
        QWidget *control;
    };
    const Case cases[] = {
        {"push button", counted(new AppButton(ButtonKind::filled, QString(), QStringLiteral("Sign in")))},
        {"icon tool button", counted(new IconButton(QStringLiteral("refresh"), QStringLiteral("Sync class list")))},
        {"plain push button", counted(new QPushButton(QStringLiteral("Plain")))},
        {"plain tool button", counted(plainTool)},
        {"card", card},
        {"card action", extend},
    };
    page(content);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.control->setFocus();
        ASSERT_TRUE(c.control->hasFocus());
        presses = 0;
        pressKey(c.control, Qt::Key_Return);
        pressKey(c.control, Qt::Key_Enter, Qt::KeypadModifier);
        pressKey(c.control, Qt::Key_Space);
        EXPECT_EQ(presses, 3);
        pressKey(c.control, Qt::Key_Return, Qt::ControlModifier);
        pressKey(c.control, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(presses, 3) << "only Enter alone presses";
    }

    // In a dialog Enter presses the focused button, and from a field the default one.
    enum class Focus { review, field };
    for (Focus focus : {Focus::review, Focus::field}) {
        SCOPED_TRACE(focus == Focus::review ? "Review focused" : "field focused");
        auto *dialog = new ModalDialog({QString(), QColor(), QStringLiteral("Submit Exam?")}, window());
        auto *field = new QLineEdit;
        dialog->addContent(field);
        auto *review = dialog->addAction(ButtonKind::text, QString(), QStringLiteral("Review"), 0);
        dialog->addAction(ButtonKind::filled, QString(), QStringLiteral("Submit"), 1);
        std::optional<int> result;
        auto awaitAnswer = [&]() -> QCoro::Task<> { result = co_await ModalDialog::openAndWait(dialog); };
        auto waiting = awaitAnswer();
        ASSERT_EQ(waitForDialog(), dialog);
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog; }));
        QWidget *target = focus == Focus::review ? static_cast<QWidget *>(review) : field;
        target->setFocus();
        ASSERT_TRUE(target->hasFocus());
        pressKey(target, Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, focus == Focus::review ? 0 : 1);
        delete dialog;
    }
}

TEST_F(KitAccessibilityTest, FocusReturnsWhereItWasWhenADialogCloses) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *first = new AppButton(ButtonKind::outlined, QString(), QStringLiteral("First"));
    auto *opener = new AppButton(ButtonKind::outlined, QString(), QStringLiteral("Open"));
    layout->addWidget(first);
    layout->addWidget(opener);
    page(content);
    for (const bool openerGoes : {false, true}) {
        SCOPED_TRACE(openerGoes ? "opener deleted meanwhile" : "opener still there");
        // The second round opens the dialog from a button that is deleted while the dialog is up.
        // The QPointer is needed because `from` is a different button in each round and one of
        // them dies.
        QPointer<AppButton> from = openerGoes ? new AppButton(ButtonKind::outlined, QString(), QStringLiteral("Gone"))
                                              : opener;
        if (openerGoes) {
            layout->addWidget(from);
            from->show();
        }
        from->setFocus();
        auto *dialog = new ModalDialog({QString(), QColor(), QStringLiteral("Sure?")}, window());
        dialog->addAction(ButtonKind::filled, QString(), QStringLiteral("OK"), QDialog::Accepted);
        // Turns null if the dialog has already been deleted by the end of the round; deleting null
        // then does nothing.
        QPointer<ModalDialog> guard(dialog);
        bool closed = false;
        auto waiting = awaitClosing(dialog, &closed);
        ASSERT_EQ(waitForDialog(), dialog);
        // The focus must really have moved into the dialog, otherwise the check after closing
        // would pass without anything having been given back.
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog; }))
            << "the keyboard is in the dialog";
        // The widget to return to is now gone, so the focus has to fall on another control of the
        // page, here the first one.
        if (openerGoes) delete from;
        dialog->accept();
        // `closed` belongs to this round of the loop, and the coroutine writes to it, so the round
        // may not end before that.
        ASSERT_TRUE(test::waitUntil([&] { return closed; }));
        QWidget *expected = openerGoes ? static_cast<QWidget *>(first) : opener;
        // The control that has the focus once the window behind is active again.
        EXPECT_EQ(window()->focusWidget(), expected) << test::describe(window()->focusWidget()).toStdString();
        delete guard;
    }
}

TEST_F(KitAccessibilityTest, StatusChangesAreSaidWhenTheyAppear) {
    auto *stack = new QStackedWidget;
    auto *field = new TextField(QStringLiteral("Password"), QStringLiteral("Password"), QString());
    auto *message = new MessageView(QStringLiteral("error_outline"), Qt::red, QStringLiteral("Class list unavailable"),
                                    QStringLiteral("Try again."));
    // The field is added first and is therefore the page on show; the message stays hidden until
    // the stack is switched.
    stack->addWidget(field);
    stack->addWidget(message);
    page(stack);
    // Compares whole texts, so a notification that merely contains the wanted words does not
    // count.
    auto said = [&](const QString &text) { return notifications(window()).contains(text); };

    platform::Notices::show(field, QStringLiteral("Database synced. 12 records updated."));
    EXPECT_TRUE(said(QStringLiteral("Database synced. 12 records updated.")));
    platform::Notices::show(field, QStringLiteral("Sync failed."));
    EXPECT_TRUE(said(QStringLiteral("Sync failed.")));
    EXPECT_FALSE(said(QStringLiteral("Database synced. 12 records updated."))) << "a notice replaces the one before: " << notifications(window()).join(QLatin1Char('|')).toStdString();

    // A field's error is its description, read when the focus moves in; said at once only to a
    // student already there.
    field->field()->clearFocus();
    field->setError(QStringLiteral("Password is required"));
    EXPECT_FALSE(said(QStringLiteral("Password is required")));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field->field())->text(QAccessible::Description),
              QStringLiteral("Password is required"));
    field->field()->setFocus();
    // The error is cleared first so that setting the same text again is a change, this time with
    // the focus in the field.
    field->setError(std::nullopt);
    field->setError(QStringLiteral("Password is required"));
    EXPECT_TRUE(said(QStringLiteral("Password is required")));

    // Becoming visible is enough to make the message speak; title and detail are joined into one
    // text.
    stack->setCurrentWidget(message);
    EXPECT_TRUE(said(QStringLiteral("Class list unavailable. Try again.")));
    kit::announce(field, QStringLiteral("Saved locally at 10:42"));
    EXPECT_TRUE(said(QStringLiteral("Saved locally at 10:42")));
    EXPECT_FALSE(said(QStringLiteral("Class list unavailable. Try again."))) << "one status at a time";
}

TEST_F(KitAccessibilityTest, DecorativeFieldIconsAreHiddenAndTheClearButtonNamed) {
    FilterBar::Options options;
    options.searchHint = QStringLiteral("Search class code or name");
    options.choices = {{QStringLiteral("All"), QStringLiteral("grid_view")}};
    options.sortChoices = {{QStringLiteral("Sort by code"), QStringLiteral("Code")}};
    options.sortToolTip = QStringLiteral("Sort class list");
    auto *bar = new FilterBar(options);
    page(bar);
    auto *search = find<QLineEdit>(QStringLiteral("Search class code or name"));
    ASSERT_NE(search, nullptr);
    // The clear button is shown only when there is text to clear.
    QTest::keyClicks(search, QStringLiteral("bio"));
    QStringList buttons;
    for (QAbstractButton *b : search->findChildren<QAbstractButton *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(b);
        // An icon inside the line edit is a button too. A decorative one may be visible on screen
        // but has to report itself invisible to screen readers, which keeps it out of this list.
        if (b->isVisible() && !iface->state().invisible) buttons << iface->text(QAccessible::Name);
    }
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Clear search")});
}

// A screen reader asks for a child by an index it learnt a moment earlier; when a scroll bar
// has hidden meanwhile, the scroll area answers with nothing instead of crashing the client.
TEST_F(KitAccessibilityTest, ScrollAreaAnswersAChildIndexThatIsGoneWithNothing) {
    // Installed before the area is first queried, because Qt keeps the interface it made for an
    // object and would go on handing out the old one.
    kit::installAccessibility();
    auto *area = new QScrollArea;
    auto *content = new QWidget;
    // Far taller than the 800 pixel window, so the vertical scroll bar has to appear.
    content->setMinimumHeight(3000);
    area->setWidget(content);
    area->setWidgetResizable(true);
    page(area);
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Client);
    const int count = iface->childCount();
    ASSERT_GE(count, 2);  // the viewport and the scroll bar
    // For indexes in range, child and indexOfChild must undo each other.
    for (int i = 0; i < count; ++i) EXPECT_EQ(iface->indexOfChild(iface->child(i)), i);
    // `count` is the first index past the end, the one left over when a single child has gone.
    for (int gone : {-1, count, count + 1, count + 100}) EXPECT_EQ(iface->child(gone), nullptr) << gone;
}

}  // namespace
}  // namespace veltra
