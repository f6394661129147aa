#include "core/widgets/app_button.h"
#include "core/widgets/card.h"
#include "core/widgets/list_page.h"
#include "support/screen_test.h"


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
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        show({{1}, {2}}, 2);
        (c.onButton ? button(2) : card(2))->setFocus();
        ASSERT_EQ(window()->focusWidget(), c.onButton ? button(2) : card(2));
        show(c.redrawn, 2);
        EXPECT_EQ(window()->focusWidget(), c.expectButton ? button(2) : card(2));
    }
}

}  // namespace
}  // namespace veltra
