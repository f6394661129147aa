#include "core/widgets/app_button.h"
#include "core/widgets/card.h"
#include "core/widgets/card_grid.h"
#include "core/widgets/list_page.h"
#include "support/screen_test.h"

#include <QPointer>
#include <QScrollBar>


namespace veltra {
namespace {

// An item of the test page: its card is focusable, with a button "go" of its own when asked.
struct Item {
    qint64 id;
    bool hasButton = true;
    bool buttonEnabled = true;
    bool operator==(const Item &) const = default;
};

class ListPageTest : public test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        test::loadEnv(QStringLiteral("APP_VERSION=1.0.0"));  // the header shows it
    }
    ListPage *open() {
        ListPage::Options o;
        o.title = QStringLiteral("Things");
        o.student = {QStringLiteral("Ada"), QStringLiteral("STU-7")};
        o.syncLabel = QStringLiteral("Sync things");
        o.syncingLabel = QStringLiteral("Syncing things");
        o.failure = {QStringLiteral("error_outline"), QStringLiteral("Things unavailable"), QStringLiteral("Unable")};
        o.empty = {QStringLiteral("inbox"), QStringLiteral("No things found"), QStringLiteral("None at all")};
        o.noMatch = {QStringLiteral("filter_alt_off"), QStringLiteral("No matching things"), QStringLiteral("Adjust")};
        o.filters.searchHint = QStringLiteral("Search things");
        o.filters.choices = {{QStringLiteral("All"), QStringLiteral("grid_view")}};
        o.filters.sortChoices = {{QStringLiteral("Sort by name"), QStringLiteral("Name")}};
        o.filters.sortToolTip = QStringLiteral("Sort things");
        o.grid = {{{760, 2}}, 200, 14, 0};
        page = showHome(new ListPage(o));
        return page;
    }
    void show(const QList<Item> &items, qsizetype total) {
        page->showLoaded(items, total, [](const Item &item) { return item.id; }, [](const Item &item, QWidget *parent) {
            auto *card = new Card(QColor(Qt::blue), parent);
            card->setAccessibleName(QStringLiteral("thing %1").arg(item.id));
            if (item.hasButton) {
                auto *button = new AppButton(ButtonKind::outlined, {}, QStringLiteral("go"), card);
                button->setObjectName(QStringLiteral("go"));
                button->setEnabled(item.buttonEnabled);
                card->keepFocusable(button);
            }
            return card;
        });
        settle();
    }
    QWidget *card(qint64 id) const { return find(QStringLiteral("thing %1").arg(id)); }
    QWidget *button(qint64 id) const { return find(QStringLiteral("go"), card(id)); }
    static QList<Item> items(int count) {
        QList<Item> out;
        for (int id = 1; id <= count; ++id) out.append(Item{id});
        return out;
    }
    CardGrid *grid() const { return page->findChild<CardGrid *>(); }
    // The ids of the cards that exist now, deleted ones gone.
    QList<qint64> builtIds() const {
        flushDeletions();
        QList<qint64> ids;
        for (QWidget *c : grid()->cards()) ids << accessibleName(c).section(u' ', 1).toLongLong();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The card (by id) the focus is on or in; 0 outside the grid.
    qint64 focusedId() const {
        for (QWidget *w = window()->focusWidget(); w; w = w->parentWidget())
            if (accessibleName(w).startsWith(QStringLiteral("thing "))) return accessibleName(w).section(u' ', 1).toLongLong();
        return 0;
    }
    bool focusInView() const {
        QWidget *focus = window()->focusWidget();
        const QRect inViewport(focus->mapTo(grid()->viewport(), QPoint()), focus->size());
        return grid()->viewport()->rect().contains(inViewport);
    }

    // Only observes the page: it turns null by itself if the page is destroyed.
    QPointer<ListPage> page;
};

TEST_F(ListPageTest, ShowsTheViewOfWhatItIsGiven) {
    open();
    page->showLoaded(QList<Item>{}, 0, [](const Item &item) { return item.id; }, [](const Item &, QWidget *) { return nullptr; });
    EXPECT_TRUE(isShown(QStringLiteral("No things found")));
    page->showFailure(QStringLiteral("Disk full"));
    EXPECT_TRUE(isShown(QStringLiteral("Disk full")));
    EXPECT_TRUE(isShown(QStringLiteral("Retry")));
    show({{1}, {2}}, 3);
    EXPECT_TRUE(isShown(QStringLiteral("2 of 3")));
    EXPECT_TRUE(isShown(QStringLiteral("thing 2")));
    // A state that passes at once keeps the list; from another view it shows nothing.
    page->showBlank();
    EXPECT_TRUE(isShown(QStringLiteral("thing 2")));
    show({}, 3);
    EXPECT_TRUE(isShown(QStringLiteral("No matching things")));
    EXPECT_TRUE(isShown(QStringLiteral("0 of 3")));
    page->showLoading();
    page->showBlank();
    for (const char *text : {"No matching things", "Retry", "No things found"}) EXPECT_FALSE(isShown(text)) << text;
}

TEST_F(ListPageTest, KeyboardFocusFollowsTheItemAcrossARedraw) {
    struct Case {
        const char *what;
        bool onButton;        // focus on item 2's button before, else on its card
        QList<Item> redrawn;  // the items of the redraw
        bool expectButton;    // focus on item 2's button after, else on its card
    };
    const Case cases[] = {
        {"card, moved to the front", false, {{2}, {1}}, false},
        {"button, still there", true, {{1}, {2}}, true},
        {"button, now disabled", true, {{1}, {2, true, false}}, false},
        {"button, now gone", true, {{1}, {2, false}}, false},
    };
    // One page serves all cases; each begins by drawing the same two items with enabled buttons,
    // whatever the case before it left behind.
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        show({{1}, {2}}, 2);
        (c.onButton ? button(2) : card(2))->setFocus();
        // Proves the starting point, since a setFocus() that had no effect would make the check
        // after the redraw meaningless.
        ASSERT_EQ(window()->focusWidget(), c.onButton ? button(2) : card(2));
        show(c.redrawn, 2);
        // The widgets are looked up again because the redraw may have replaced them: focus has to
        // follow id 2, not a pointer or a position. A disabled or absent button hands it to the
        // card of the same item.
        EXPECT_EQ(window()->focusWidget(), c.expectButton ? button(2) : card(2));
    }
}

// A long list builds the cards in view and, once that frame is drawn, the first and the last;
// scrolled, the cards far out of view go again.
TEST_F(ListPageTest, ALongListBuildsTheCardsInViewAndTheEnds) {
    open();
    show(items(200), 200);
    const QList<qint64> first = builtIds();
    EXPECT_LT(first.size(), 20) << "only a few rows are in view";
    EXPECT_TRUE(first.contains(1) && first.contains(2) && first.contains(200));
    EXPECT_FALSE(first.contains(100));

    QScrollBar *bar = grid()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle();
    const QList<qint64> middle = builtIds();
    EXPECT_LT(middle.size(), 30);
    EXPECT_TRUE(middle.contains(1) && middle.contains(200)) << "Tab and Shift+Tab enter the grid there";
    EXPECT_TRUE(middle.contains(100) || middle.contains(101));
    EXPECT_FALSE(middle.contains(2)) << "far out of view";
    EXPECT_EQ(grid()->count(), 200);
}

// Tab and Shift+Tab go through every card and its button in order, built as they are reached,
// and then leave the grid; the focused card stays while the rest of the list scrolls by.
TEST_F(ListPageTest, TabGoesThroughEveryCardOfALongListInOrder) {
    open();
    const int count = 40;
    show(items(count), count);
    card(1)->setFocus(Qt::TabFocusReason);
    for (int id = 1; id <= count; ++id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(window()->focusWidget(), card(id));
        ASSERT_TRUE(focusInView());
        pressKey(window()->focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(window()->focusWidget(), button(id));
        pressKey(window()->focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(focusedId(), 0) << "past the last card the focus leaves the grid";
    EXPECT_FALSE(grid()->isAncestorOf(window()->focusWidget()));

    button(count)->setFocus(Qt::BacktabFocusReason);
    for (int id = count; id >= 1; --id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(window()->focusWidget(), button(id));
        pressKey(window()->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(window()->focusWidget(), card(id));
        ASSERT_TRUE(focusInView());
        pressKey(window()->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    }
    EXPECT_EQ(focusedId(), 0) << "before the first card the focus leaves the grid";

    // The focused card is kept while the list scrolls far from it, and Tab goes on from it.
    card(5)->setFocus(Qt::OtherFocusReason);
    QScrollBar *bar = grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    EXPECT_TRUE(builtIds().contains(5));
    EXPECT_FALSE(builtIds().contains(4));
    pressKey(window()->focusWidget(), Qt::Key_Tab);
    pressKey(window()->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window()->focusWidget(), card(6));
    EXPECT_TRUE(focusInView());
}

// The arrow keys, Home and End reach cards that are not built yet, and scroll them into view.
TEST_F(ListPageTest, ArrowKeysHomeAndEndReachCardsNotYetBuilt) {
    struct Step {
        Qt::Key key;
        qint64 expected;  // two columns: the last row holds 99 alone
    };
    const Step steps[] = {
        {Qt::Key_Down, 3},  {Qt::Key_Down, 5},  {Qt::Key_Right, 6}, {Qt::Key_End, 99},  {Qt::Key_Up, 97},
        {Qt::Key_Left, 96}, {Qt::Key_Down, 98}, {Qt::Key_Down, 99}, {Qt::Key_Down, 99}, {Qt::Key_Home, 1},
        {Qt::Key_Left, 1},
    };
    open();
    show(items(99), 99);
    ASSERT_EQ(grid()->columnCount(), 2);
    card(1)->setFocus(Qt::TabFocusReason);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.expected);
        pressKey(window()->focusWidget(), step.key);
        settle();
        EXPECT_EQ(focusedId(), step.expected);
        EXPECT_EQ(window()->focusWidget(), card(step.expected));
        EXPECT_TRUE(focusInView());
    }
}

// A redraw keeps the card of an item that shows the same, wherever it moved, and builds anew
// the card of an item that changed.
TEST_F(ListPageTest, ARedrawKeepsTheCardsOfUnchangedItems) {
    open();
    show(items(4), 4);
    const QPointer<QWidget> two = card(2);
    const QPointer<QWidget> three = card(3);
    show({Item{3, false}, Item{2}, Item{1}, Item{4}}, 4);
    flushDeletions();
    EXPECT_EQ(card(2), two.data());
    EXPECT_TRUE(three.isNull());
    EXPECT_NE(card(3), nullptr);
    EXPECT_EQ(findAll<QWidget>(QStringLiteral("go"), card(3)).size(), 0);
    EXPECT_EQ(grid()->indexOf(card(2)), 1);
    EXPECT_LT(card(3)->x(), card(2)->x()) << "at its new place";
}

}  // namespace
}  // namespace veltra
