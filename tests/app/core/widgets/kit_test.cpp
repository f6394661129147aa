/*
 * Exercises the shared widgets in a real test window: card grid, card, filter bar, dialog, icons,
 * message view, chip and clamped label. A test usually puts one widget on a page through the
 * fixture, resizes the window or sends keys and clicks, then reads geometry, signal counts and the
 * accessible interface. Widgets are mostly looked up by the name a screen reader would hear, so a
 * lookup also checks that name. Layout and dialog answers may settle later, which is why many
 * checks first wait for the window to be idle or for a condition.
 */
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/card.h"
#include "core/widgets/card_grid.h"
#include "core/widgets/clamped_label.h"
#include "core/widgets/filter_bar.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/icon_label.h"
#include "core/widgets/message_view.h"
#include "core/widgets/modal_dialog.h"
#include "core/widgets/status_pill.h"
#include "support/screen_test.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

namespace veltra {
namespace {

class KitTest : public test::ScreenTest {
protected:
    // A page holding one widget under test, shown in the window.
    template <typename W>
    W *show(W *widget, QSize size = QSize(1280, 800)) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        showHome(page, size);
        return widget;
    }
};

QAccessibleInterface *accessible(QWidget *w) { return QAccessible::queryAccessibleInterface(w); }

TEST(CardGridOptionsTest, ColumnsByWidthThresholds) {
    const CardGridOptions options{{{760, 2}, {1160, 3}}, 250, 14};
    // A threshold belongs to the wider side: 759 still gives one column and 760 gives two. Below
    // the first threshold there is one column, even at width 0.
    const std::pair<int, int> cases[] = {{0, 1}, {759, 1}, {760, 2}, {1159, 2}, {1160, 3}, {4000, 3}};
    for (const auto &[width, columns] : cases) EXPECT_EQ(options.columnsFor(width), columns) << width;
}

TEST_F(KitTest, CardGridPlacesEqualCardsInColumnsWithSpacing) {
    // The thresholds stand in descending order here and ascending in the test above; both must
    // work.
    auto *grid = show(new CardGrid({{{1160, 3}, {760, 2}}, 250, 14}));
    QList<QWidget *> cards;
    for (int i = 0; i < 5; ++i) cards << new QWidget;
    grid->setCards(cards);
    struct Case {
        int windowWidth;
        int columns;
    };
    for (const Case c : {Case{1200, 3}, Case{900, 2}, Case{600, 1}}) {
        resizeWindow(c.windowWidth, 2000);
        ASSERT_EQ(grid->columnCount(), c.columns) << c.windowWidth;
        // Cards in one column share their x, so the number of different values is the number of
        // columns really laid out.
        QSet<int> xs;
        for (QWidget *card : cards) {
            xs.insert(card->x());
            EXPECT_EQ(card->height(), 250);
        }
        EXPECT_EQ(xs.size(), c.columns);
        // cards[c.columns] is the first card of the second row. QRect::bottom() is y + height - 1,
        // hence the extra 1: a card at y 0 with height 250 has its bottom at 249, the next starts
        // at 264, and 264 - 249 - 1 = 14.
        EXPECT_EQ(cards[c.columns]->y() - cards[0]->geometry().bottom() - 1, 14) << "row gap";
        // With one column, card 1 lies under card 0 and there is no column gap to measure.
        if (c.columns > 1) {
            EXPECT_EQ(cards[1]->x() - cards[0]->geometry().right() - 1, 14) << "column gap";
        }
    }

    // Replacing the cards deletes the old ones later, not in the middle of a click.
    QPointer<QWidget> old = cards[0];
    grid->setCards({new QWidget});
    // A card's own click may be what triggers the replacement, so the old card must survive the
    // call and go only when pending deletions are run.
    EXPECT_FALSE(old.isNull());
    flushDeletions();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(grid->cards().size(), 1);
}

TEST_F(KitTest, CardGridKeepsCardsWithinTheirMaximumWidth) {
    auto *holder = new QWidget;
    // The last value is the maximum card width. At 1400 pixels two columns with a gap of 10 would
    // be (1400 - 10) / 2 = 695 wide, so the cap of 300 decides.
    auto *layout = new CardGridLayout({{{760, 2}}, 100, 10, 300}, holder);
    auto *card = new QWidget(holder);
    layout->addWidget(card);
    show(holder);
    resizeWindow(1400, 800);
    EXPECT_EQ(card->width(), 300);
}

TEST_F(KitTest, CardIsOneKeyboardItemThatScreenReadersSeeAsAButton) {
    auto *card = show(new Card(AppTheme::light().colors().primary));
    card->setAccessibleName(QStringLiteral("MATH-2, Algebra"));
    QSignalSpy activated(card, &Card::activated);
    card->setFocus();
    pressKey(card, Qt::Key_Return);
    pressKey(card, Qt::Key_Space);
    click(card);
    // Return, Space and the click count once each.
    EXPECT_EQ(activated.count(), 3);
    EXPECT_EQ(accessible(card)->role(), QAccessible::Button);
    EXPECT_EQ(find<Card>(QStringLiteral("MATH-2, Algebra")), card);

    // Neither key nor click may add to the three, and the card also leaves the Tab order.
    card->setActivatable(false);
    pressKey(card, Qt::Key_Return);
    click(card);
    EXPECT_EQ(activated.count(), 3);
    EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
}

// The first choice and the first sort entry are the defaults that clearing returns to. The 920 and
// 330 are what the row test below measures against.
FilterBar::Options filterOptions() {
    FilterBar::Options o;
    o.searchHint = QStringLiteral("Search class code or name");
    o.choices = {{QStringLiteral("All"), QStringLiteral("grid_view")},
                 {QStringLiteral("With exams"), QStringLiteral("assignment")},
                 {QStringLiteral("No exams"), QStringLiteral("inbox")}};
    o.sortChoices = {{QStringLiteral("Sort by code"), QStringLiteral("Code")},
                     {QStringLiteral("Sort by name"), QStringLiteral("Name")}};
    o.sortToolTip = QStringLiteral("Sort class list");
    o.oneRowMinWidth = 920;
    o.searchWidth = 330;
    return o;
}

TEST_F(KitTest, FilterBarSearchChoiceAndClearFilters) {
    auto *bar = show(new FilterBar(filterOptions()));
    QSignalSpy changed(bar, &FilterBar::changed);
    // All 5 of 5 shown and nothing typed: neither clear button may be offered.
    bar->setCount(5, 5);
    EXPECT_FALSE(isShown(QStringLiteral("Clear filters")));
    EXPECT_FALSE(isShown(QStringLiteral("Clear search")));

    QTest::keyClicks(find<QLineEdit>(QStringLiteral("Search class code or name")), QStringLiteral("ma"));
    EXPECT_EQ(bar->searchText(), QStringLiteral("ma"));
    // One signal for each key typed, two for "ma".
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(isShown(QStringLiteral("Clear filters")));
    ASSERT_TRUE(isShown(QStringLiteral("Clear search")));
    click(find(QStringLiteral("Clear search")));
    EXPECT_EQ(bar->searchText(), QString());
    EXPECT_FALSE(isShown(QStringLiteral("Clear search")));
    EXPECT_FALSE(isShown(QStringLiteral("Clear filters")));

    // The selector is a row of radio buttons; the arrow keys move the choice.
    auto *all = find<QRadioButton>(QStringLiteral("All"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(accessible(all)->role(), QAccessible::RadioButton);
    all->setFocus();
    // The spy is emptied so that only the arrow key is counted.
    changed.clear();
    pressKey(all, Qt::Key_Right);
    EXPECT_EQ(bar->choice(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("With exams"))->hasFocus());
    EXPECT_TRUE(isShown(QStringLiteral("Clear filters")));

    // Clear filters: search, choice and sort go back to the first ones.
    bar->setSortKey(1);
    bar->setSearchText(QStringLiteral("x"));
    changed.clear();
    auto *clear = find<IconButton>(QStringLiteral("Clear filters"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear filters"));
    click(clear);
    // Three settings go back, yet listeners hear of it once, so a list is not filtered again for
    // each of them.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(bar->searchText(), QString());
    EXPECT_EQ(bar->choice(), 0);
    EXPECT_EQ(bar->sortKey(), 0);
    EXPECT_FALSE(isShown(QStringLiteral("Clear filters")));
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("All"))->isChecked());
}

TEST_F(KitTest, FilterBarSortMenuWorksFromTheKeyboard) {
    auto *bar = show(new FilterBar(filterOptions()));
    QSignalSpy changed(bar, &FilterBar::changed);
    auto *sort = find<SortMenuButton>(QStringLiteral("Sort class list"));
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->currentLabel(), QStringLiteral("Code"));
    sort->setFocus();
    pressKey(sort, Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    // The entries follow the order of sortChoices, so index 0 is the code and index 1 the name.
    const QList<QAction *> entries = sort->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0]->isChecked());
    ASSERT_TRUE(chooseMenuEntry(QStringLiteral("Sort by name")));
    EXPECT_EQ(bar->sortKey(), 1);
    EXPECT_EQ(sort->currentLabel(), QStringLiteral("Name"));
    EXPECT_TRUE(entries[1]->isChecked());
    EXPECT_FALSE(entries[0]->isChecked());
    // Opening the menu is silent; only the choice is reported.
    EXPECT_EQ(changed.count(), 1);
    // The sort key alone is not a filter.
    EXPECT_FALSE(bar->hasActiveFilters());
}

TEST_F(KitTest, FilterBarIsOneRowFromItsThreshold) {
    auto *bar = show(new FilterBar(filterOptions()));
    bar->setCount(2, 5);
    auto *search = bar->searchField();
    auto *count = bar->countLabel();
    resizeWindow(1000, 600);
    ASSERT_GE(bar->width(), 920);
    EXPECT_EQ(search->width(), 330);
    // The count starts above the lower edge of the search field, so the two share a row.
    EXPECT_LT(count->y(), search->geometry().bottom());
    // The right edge of a QRect is x + width - 1, so this means flush with the bar's right side.
    EXPECT_EQ(count->geometry().right(), bar->width() - 1);
    EXPECT_EQ(count->text(), QStringLiteral("2 of 5"));

    // Under 920 the parts stack: the search field takes the whole width, the selector lies below
    // it, and the count below the selector.
    resizeWindow(900, 600);
    ASSERT_LT(bar->width(), 920);
    EXPECT_EQ(search->width(), bar->width());
    EXPECT_GT(bar->selector()->y(), search->geometry().bottom());
    EXPECT_GT(count->y(), bar->selector()->geometry().bottom());
    EXPECT_EQ(count->geometry().right(), bar->width() - 1);
}

TEST_F(KitTest, DialogClosesOnlyAsItsOptionsAllow) {
    struct Case {
        bool escapeCloses;
        bool closedByEscape;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.escapeCloses);
        showHome(new QWidget);
        auto *dialog = new ModalDialog({QStringLiteral("send"), AppTheme::light().colors().primary,
                                        QStringLiteral("Submit Exam?"), 0, c.escapeCloses},
                                       window());
        dialog->addText(QStringLiteral("Submitting will lock answer entry."));
        dialog->addAction(ButtonKind::text, {}, QStringLiteral("Review"), 0);
        dialog->addAction(ButtonKind::filled, QStringLiteral("send"), QStringLiteral("Submit"), 1);
        // Empty means no answer yet. A plain int could not tell that apart from QDialog::Rejected,
        // which is 0.
        std::optional<int> result;
        // The lambda outlives its coroutine, which reads its captures.
        auto awaitAnswer = [&]() -> QCoro::Task<> { result = co_await ModalDialog::openAndWait(dialog); };
        auto waiting = awaitAnswer();
        ASSERT_EQ(waitForDialog(), dialog);
        // The checks up to the Escape key run while the coroutine is suspended in openAndWait.
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(accessible(dialog)->text(QAccessible::Name), QStringLiteral("Submit Exam?"));
        EXPECT_EQ(accessible(dialog)->text(QAccessible::Description), QStringLiteral("Submitting will lock answer entry."));

        // A click outside, on the window below, is not an answer.
        QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(result.has_value());

        pressKey(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(!dialog->isVisible(), c.closedByEscape);
        // A dialog that ignores Escape must still be waiting, and only its own button ends it.
        // Submit was added with the value 1, which is the result expected then.
        if (!c.closedByEscape) {
            EXPECT_FALSE(result.has_value());
            click(find(QStringLiteral("Submit"), dialog));
        }
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.closedByEscape ? int(QDialog::Rejected) : 1);
        // Deleted only after the answer has arrived, because the coroutine uses the dialog until
        // then.
        delete dialog;
    }
}

TEST_F(KitTest, AwaitedDialogCompletesWhenItIsDestroyedFirst) {
    showHome(new QWidget);
    auto *dialog = new ModalDialog({{}, {}, QStringLiteral("Extend Exam Time")}, window());
    std::optional<int> result;
    auto awaitAnswer = [&]() -> QCoro::Task<> { result = co_await ModalDialog::openAndWait(dialog); };
    auto waiting = awaitAnswer();
    ASSERT_EQ(waitForDialog(), dialog);
    // The coroutine is suspended on this dialog. It must resume with Rejected, otherwise whoever
    // awaits the answer would wait for ever.
    delete dialog;
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, int(QDialog::Rejected));
}

TEST_F(KitTest, IconsAreHiddenFromScreenReadersAndIconButtonsNamedByTooltip) {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *icon = new IconLabel(QStringLiteral("check_circle"), Qt::blue, 20);
    auto *message = new MessageView(QStringLiteral("filter_alt_off"), Qt::gray, QStringLiteral("No matching classes"),
                                    QStringLiteral("Adjust the search text or availability filter."));
    auto *button = new IconButton(QStringLiteral("refresh"), QStringLiteral("Sync class list"));
    auto *pill = new StatusPill(QStringLiteral("edit_note"), QStringLiteral("3/10"), QStringLiteral("Answered questions"));
    for (QWidget *w : {static_cast<QWidget *>(icon), static_cast<QWidget *>(message), static_cast<QWidget *>(button),
                       static_cast<QWidget *>(pill)})
        layout->addWidget(w);
    showHome(page);

    QAccessibleInterface *iface = accessible(icon);
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(iface->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(iface->state().invisible);
    EXPECT_NE(iface->role(), QAccessible::StaticText);
    // The icons are given by these names, and a name must never turn up as text that a user or a
    // screen reader finds.
    for (const QString &ligature : {QStringLiteral("check_circle"), QStringLiteral("filter_alt_off"),
                                    QStringLiteral("refresh"), QStringLiteral("edit_note")})
        EXPECT_FALSE(isShown(ligature)) << ligature.toStdString();
    EXPECT_TRUE(isShown(QStringLiteral("No matching classes")));

    EXPECT_EQ(find<IconButton>(QStringLiteral("Sync class list")), button);
    // The accessible name has to follow a later change of the tooltip, as happens when a button
    // shows a running action.
    button->setToolTip(QStringLiteral("Syncing class list"));
    EXPECT_EQ(find<IconButton>(QStringLiteral("Syncing class list")), button);
    // Named by its tooltip, which is not read a second time as its description; pressable.
    QAccessibleInterface *buttonIface = accessible(button);
    EXPECT_EQ(buttonIface->role(), QAccessible::Button);
    EXPECT_TRUE(buttonIface->text(QAccessible::Description).isEmpty());
    QSignalSpy pressed(button, &QAbstractButton::clicked);
    buttonIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed.count(), 1);

    EXPECT_EQ(accessible(pill)->role(), QAccessible::StaticText);
    // Unlike the icon button, the pill is named by its value, and its tooltip becomes the
    // description.
    EXPECT_EQ(accessible(pill)->text(QAccessible::Name), QStringLiteral("3/10"));
    EXPECT_EQ(accessible(pill)->text(QAccessible::Description), QStringLiteral("Answered questions"));
}

TEST_F(KitTest, MessageViewGivesItsButtonTheWholeHeight) {
    // One roomy window and one tight one; the tight one is where a button is likely to be
    // squeezed.
    for (const QSize size : {QSize(1280, 800), QSize(500, 400)}) {
        auto *view = new MessageView(QStringLiteral("filter_alt_off"), Qt::gray, QStringLiteral("No matching classes"),
                                     QStringLiteral("Adjust the search text or availability filter."));
        auto *clear = new AppButton(ButtonKind::outlined, QStringLiteral("close"), QStringLiteral("Clear"));
        view->setButton(clear);
        show(view, size);
        ASSERT_TRUE(waitUntilIdle());
        SCOPED_TRACE(size.width());
        EXPECT_GE(clear->height(), clear->sizeHint().height());
        EXPECT_TRUE(clear->parentWidget()->rect().contains(clear->geometry())) << "the button is cut";
        auto *text = find<QLabel>(QStringLiteral("Adjust the search text or availability filter."));
        ASSERT_NE(text, nullptr);
        EXPECT_LE(text->parentWidget()->width(), 420);
        // heightForWidth() is the height the wrapped text needs at its present width; anything
        // less would cut off lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    }
}

TEST_F(KitTest, ChipCutsItsTextAtItsMaximumWidth) {
    auto *chip = new Chip(QStringLiteral("Teacher: A teacher with a very long name indeed, longer than any chip"),
                          AppTheme::light().tone(ToneRole::neutral));
    chip->setMaximumWidth(210);
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(chip);
    // The stretch takes the spare width, so the chip is no wider than its own size and limit make
    // it.
    layout->addStretch();
    showHome(page);
    EXPECT_EQ(chip->width(), 210);
    EXPECT_TRUE(chip->shownText().endsWith(QChar(0x2026)));
    // What was cut on screen stays available in the tooltip and in the accessible name.
    EXPECT_EQ(chip->toolTip(), chip->text());
    EXPECT_EQ(accessibleName(chip), chip->text());
    EXPECT_TRUE(accessible(chip)->text(QAccessible::Description).isEmpty()) << "the whole text read twice";
}

// Both keep what they measured; a new text or font must be measured again at the same width.
TEST_F(KitTest, ChipAndClampedLabelFollowANewTextOrFontAtTheSameWidth) {
    const QString longText = QStringLiteral("Schedule: Oct 17, 2026 1:00 PM - Oct 20, 2026 4:00 PM and more");
    auto *page = new QWidget;
    auto *chip = new Chip(QStringLiteral("Items: 20"), AppTheme::light().tone(ToneRole::neutral), page);
    auto *title = new ClampedLabel(QStringLiteral("Midterm"), 2, page);
    // Placed by hand on a page without a layout, so the width stays at 160 whatever the text or
    // font asks for.
    chip->setGeometry(0, 0, 160, 30);
    title->setGeometry(0, 40, 160, 60);
    showHome(page);
    const auto titleCut = [title] { return title->text().endsWith(QChar(0x2026)); };

    EXPECT_EQ(chip->shownText(), QStringLiteral("Items: 20"));
    EXPECT_EQ(title->text(), QStringLiteral("Midterm"));
    chip->setText(longText);
    title->setFullText(longText + QStringLiteral(" ") + longText);
    EXPECT_TRUE(chip->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(chip->toolTip(), longText);
    EXPECT_TRUE(titleCut());
    // One line break means two lines, the limit given to the label.
    EXPECT_EQ(title->text().count(u'\n'), 1);
    EXPECT_EQ(title->toolTip(), title->fullText());

    chip->setText(QStringLiteral("Used: 12 min"));
    title->setFullText(QStringLiteral("Quiz"));
    EXPECT_EQ(chip->shownText(), QStringLiteral("Used: 12 min"));
    // The tooltip exists only to show what was cut, so it goes away once the text fits again.
    EXPECT_EQ(chip->toolTip(), QString());
    EXPECT_EQ(title->text(), QStringLiteral("Quiz"));
    EXPECT_EQ(title->toolTip(), QString());

    // A larger font at the same width: what fitted no longer does.
    QFont large = chip->font();
    large.setPixelSize(40);
    chip->setFont(large);
    // Set while the font is still the small one, to show that this text fits; then the font alone
    // changes, and the label has to measure the same text anew.
    title->setFullText(QStringLiteral("Midterm exam of algebra"));
    EXPECT_FALSE(titleCut());
    title->setFont(large);
    EXPECT_TRUE(chip->shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(titleCut());
    // The size hint must follow the font as well, or a layout would keep giving the chip its old
    // width.
    EXPECT_GT(chip->sizeHint().width(), 160);
}

}  // namespace
}  // namespace veltra
