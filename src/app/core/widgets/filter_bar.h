#pragma once

#include "core/widgets/segmented_selector.h"
#include "core/widgets/sort_menu_button.h"

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace veltra {

class IconButton;

// The filter bar of a list screen: a search field (with a "Clear search" button while it holds
// text), a segmented selector, a sort menu, an outlined "Clear filters" button shown while a
// filter is active (search text or a choice other than the first; the sort key does not
// count), and the count "shown of total". From oneRowMinWidth on everything stands in one row
// with the search field searchWidth wide and the count at the right end; narrower, the search
// field takes the whole width, the other controls wrap below it and the count sits under them.
//
// The bar keeps the search text, the choice and the sort key; it emits changed() on every
// change the student makes, and the screen reads them back when it filters.
//
//   FilterBar::Options options;
//   options.searchHint = QStringLiteral("Search class code or name");
//   options.choices = {{"All", "grid_view"}, {"With exams", "assignment"}, {"No exams", "inbox"}};
//   options.sortChoices = {{"Sort by code", "Code"}, {"Sort by name", "Name"}};
//   options.sortToolTip = QStringLiteral("Sort class list");
//   auto *bar = new FilterBar(options, parent);
//   connect(bar, &FilterBar::changed, this, &MyScreen::render);
//   bar->setCount(shown.size(), all.size());
class FilterBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString searchHint;
        QList<SegmentedSelector::Choice> choices;
        bool checkMarkOnSelected = true;
        QList<SortMenuButton::Choice> sortChoices;
        QString sortToolTip;
        int oneRowMinWidth = 920;
        int searchWidth = 330;
    };

    explicit FilterBar(Options options, QWidget *parent = nullptr);

    QString searchText() const;
    int choice() const;
    int sortKey() const;
    bool hasActiveFilters() const;

    // Set from code: no changed() signal.
    void setSearchText(const QString &text);
    void setChoice(int index);
    void setSortKey(int index);
    // Empties the search, selects the first choice and the first sort key; emits changed().
    void clearFilters();

    void setCount(qsizetype shown, qsizetype total);

    QLineEdit *searchField() const { return search_; }
    QAction *clearSearchAction() const { return clearSearch_; }
    SegmentedSelector *selector() const { return selector_; }
    SortMenuButton *sortButton() const { return sort_; }
    IconButton *clearFiltersButton() const { return clearFilters_; }
    QLabel *countLabel() const { return count_; }

    static constexpr int searchHeight = 42;

signals:
    void changed();

private:
    void updateControls();

    Options options_;
    QLineEdit *search_;
    QAction *clearSearch_;
    SegmentedSelector *selector_;
    SortMenuButton *sort_;
    IconButton *clearFilters_;
    QLabel *count_;
};

}  // namespace veltra
