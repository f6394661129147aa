// The kit's keyboard paths and what it says to screen readers on its own.

#include "core/widgets/app_button.h"
#include "core/widgets/card.h"
#include "core/widgets/card_grid.h"
#include "core/widgets/filter_bar.h"
#include "core/widgets/kit_accessibility.h"
#include "core/widgets/message_view.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/text_field.h"
#include "platform/notices.h"
#include "support/screen_test.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace veltra {
namespace {

// What screen readers are told: the names of the notifications that appear.
class Announcements {
public:
    Announcements() {
        QAccessible::setActive(true);
        instance_ = this;
        previous_ = QAccessible::installUpdateHandler(&Announcements::record);
    }
    ~Announcements() {
        QAccessible::installUpdateHandler(previous_);
        instance_ = nullptr;
    }
    QStringList said;

private:
    static void record(QAccessibleEvent *event) {
        QAccessibleInterface *iface = event->accessibleInterface();
        if (instance_ && iface && event->type() == QAccessible::ObjectShow && iface->role() == QAccessible::Notification)
            instance_->said << iface->text(QAccessible::Name);
    }
    static inline Announcements *instance_ = nullptr;
    QAccessible::UpdateHandler previous_ = nullptr;
};

class KitAccessibilityTest : public test::ScreenTest {
protected:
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
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    const Case cases[] = {
        {0, Qt::Key_Right, 1}, {2, Qt::Key_Right, 3},  // on to the next row
        {3, Qt::Key_Left, 2},  {0, Qt::Key_Left, 0},   // nothing before the first
        {1, Qt::Key_Down, 4},  {4, Qt::Key_Up, 1},     {1, Qt::Key_Up, 1},
        {5, Qt::Key_Down, 6},  // to the last card of a shorter last row
        {6, Qt::Key_Down, 6},  {6, Qt::Key_Right, 6},  {4, Qt::Key_End, 6}, {5, Qt::Key_Home, 0},
    };
    for (const Case &c : cases) {
        cards[c.from]->setFocus();
        pressKey(cards[c.from], c.key);
        EXPECT_TRUE(cards[c.to]->hasFocus()) << c.from << " key " << c.key << " expected " << c.to;
    }
}

TEST_F(KitAccessibilityTest, ActivatableCardIsOneStopWhoseButtonsTakeNoFocus) {
    auto *card = new Card(QColor(Qt::blue));
    card->setAccessibleName(QStringLiteral("BIO-1, Biology, 1 exam"));
    auto *layout = new QVBoxLayout(card);
    auto *view = new AppButton(ButtonKind::tonal, QString(), QStringLiteral("View"), card);
    layout->addWidget(view);
    int activations = 0;
    connect(card, &Card::activated, card, [&] { ++activations; });
    connect(view, &QPushButton::clicked, card, &Card::activate);
    page(card);
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(card);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->childCount(), 0) << "the card is read as one item";
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    click(view);
    EXPECT_EQ(activations, 2);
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
        QPointer<AppButton> from = openerGoes ? new AppButton(ButtonKind::outlined, QString(), QStringLiteral("Gone"))
                                              : opener;
        if (openerGoes) {
            layout->addWidget(from);
            from->show();
        }
        from->setFocus();
        auto *dialog = new ModalDialog({QString(), QColor(), QStringLiteral("Sure?")}, window());
        dialog->addAction(ButtonKind::filled, QString(), QStringLiteral("OK"), QDialog::Accepted);
        QPointer<ModalDialog> guard(dialog);
        bool closed = false;
        auto waiting = [&]() -> QCoro::Task<> {
            co_await ModalDialog::openAndWait(dialog);
            closed = true;
        }();
        ASSERT_EQ(waitForDialog(), dialog);
        EXPECT_EQ(QApplication::focusWidget()->window(), dialog) << "the keyboard is in the dialog";
        if (openerGoes) delete from;
        dialog->accept();
        ASSERT_TRUE(test::waitUntil([&] { return closed; }));
        QWidget *expected = openerGoes ? static_cast<QWidget *>(first) : opener;
        EXPECT_EQ(QApplication::focusWidget(), expected);
        delete guard;
    }
}

TEST_F(KitAccessibilityTest, StatusChangesAreSaidWhenTheyAppear) {
    Announcements announcements;
    auto *stack = new QStackedWidget;
    auto *field = new TextField(QStringLiteral("Password"), QStringLiteral("Password"), QString());
    auto *message = new MessageView(QStringLiteral("error_outline"), Qt::red, QStringLiteral("Class list unavailable"),
                                    QStringLiteral("Try again."));
    stack->addWidget(field);
    stack->addWidget(message);
    page(stack);

    platform::Notices::show(field, QStringLiteral("Database synced. 12 records updated."));
    platform::Notices::show(field, QStringLiteral("Sync failed."));
    // A field's error is its description; it is said at once only to a student already there.
    field->setError(QStringLiteral("Password is required"));
    field->field()->setFocus();
    field->setError(std::nullopt);
    field->setError(QStringLiteral("Password is required"));
    stack->setCurrentWidget(message);
    kit::announce(field, QStringLiteral("Saved locally at 10:42"));

    EXPECT_EQ(announcements.said, (QStringList{QStringLiteral("Database synced. 12 records updated."),
                                               QStringLiteral("Sync failed."), QStringLiteral("Password is required"),
                                               QStringLiteral("Class list unavailable. Try again."),
                                               QStringLiteral("Saved locally at 10:42")}));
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
    QTest::keyClicks(search, QStringLiteral("bio"));
    QStringList buttons;
    for (QAbstractButton *b : search->findChildren<QAbstractButton *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(b);
        if (b->isVisible() && !iface->state().invisible) buttons << iface->text(QAccessible::Name);
    }
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Clear search")});
}

}  // namespace
}  // namespace veltra
