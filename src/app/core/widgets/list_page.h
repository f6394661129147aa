#pragma once

#include "core/widgets/card_grid.h"
#include "core/widgets/filter_bar.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <concepts>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;

namespace veltra {

class AppButton;
class IconButton;
class MessageView;
class ScreenHeader;

// The frame of a list screen: the header (title, a subtitle naming the student, the sync button
// and the exit button, a back button if asked for) over a body that shows one of the loading
// skeleton, the failure message with "Retry", the empty message, or the loaded view: the filter
// bar over the card grid, or the no-match message with "Clear" when no card passes the filters.
// A screen derives from it, gives its texts and filters in Options, shows the view that suits
// its state machine's state and says how a card is made; the page builds the cards in view (see
// CardGrid::setItems), keeps a card whose item shows the same across a redraw, and keeps the
// keyboard focus on the same item's card, or the same named control in it, across redraws.
//
//   ListPage::Options o;
//   o.title = QStringLiteral("Class List");
//   o.student = {QStringLiteral("Ada Lovelace"), QStringLiteral("STU-7")};
//   ...
//   showLoaded(shown, all.size(), [](const Item &item) { return item.id; },
//              [](const Item &item, QWidget *parent) { return new ItemCard(item, parent); });
class ListPage : public QWidget {
    Q_OBJECT
public:
    // A message view's icon, title and text.
    struct Message {
        QString iconName;
        QString title;
        QString text;
    };
    // Who the page is for, as the subtitle names them.
    struct Student {
        QString name;
        std::optional<QString> code;
    };
    struct Options {
        QString title;
        // The subtitle: the context, the student's name and, set apart by wider gaps, the code.
        QStringList context;
        Student student;
        // The back button's name; empty: no back button.
        QString backLabel;
        // The sync button's name while idle and while a synchronisation runs.
        QString syncLabel;
        QString syncingLabel;
        Message failure;
        Message empty;
        Message noMatch;
        FilterBar::Options filters;
        CardGridOptions grid;
    };

    explicit ListPage(Options options, QWidget *parent = nullptr);

    // The name the header shows: the display name, else the user name, else "Student".
    static QString studentName(const QString &displayName, const std::optional<QString> &username);
    static QString syncedText(qint64 rowsUpdated);

    const Student &student() const { return options_.student; }
    FilterBar *filterBar() const { return filterBar_; }

    bool isSyncing() const { return syncing_; }
    // The sync and retry buttons' busy form.
    void setSyncing(bool syncing);

    void showLoading();
    void showFailure(const QString &message);
    // The empty message when there is nothing at all (total 0); otherwise the loaded view with a
    // card per shown item, counted "shown of total", or the no-match message when no item is
    // shown. idOf(item) -> qint64 names the item across redraws; makeCard(item, parent) ->
    // QWidget * makes its card when it comes into view. An item that compares equal to the one
    // a card was made for keeps that card.
    template <typename Item, typename IdOf, typename MakeCard>
    void showLoaded(const QList<Item> &shown, qsizetype total, IdOf idOf, MakeCard makeCard) {
        std::vector<CardGrid::Item> items;
        items.reserve(static_cast<size_t>(shown.size()));
        if (total > 0) {
            for (const Item &item : shown) {
                auto content = std::make_shared<const Item>(item);
                CardGrid::Item card;
                card.id = idOf(item);
                if constexpr (std::equality_comparable<Item>)
                    card.same = [](const void *a, const void *b) {
                        return *static_cast<const Item *>(a) == *static_cast<const Item *>(b);
                    };
                card.make = [content, makeCard](QWidget *parent) -> QWidget * { return makeCard(*content, parent); };
                card.content = std::move(content);
                items.push_back(std::move(card));
            }
        }
        setLoaded(std::move(items), total);
    }
    // Nothing, unless the loaded view is shown: a state that passes at once (the list follows)
    // must not flicker or take the keyboard focus away from a card.
    void showBlank();

signals:
    // The sync button or "Retry", while no synchronisation runs.
    void syncRequested();
    void backRequested();
    // The student changed the search, the choice or the sort key.
    void filtersChanged();

private:
    void setLoaded(std::vector<CardGrid::Item> items, qsizetype total);
    void requestSync();
    void showSyncingOnRetry();
    MessageView *failureView();
    MessageView *emptyView();
    MessageView *noMatchView();

    Options options_;
    bool syncing_ = false;

    IconButton *syncButton_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *loadingView_ = nullptr;
    MessageView *failureView_ = nullptr;
    AppButton *retryButton_ = nullptr;
    MessageView *emptyView_ = nullptr;
    QWidget *loadedView_ = nullptr;
    QWidget *blankView_ = nullptr;
    FilterBar *filterBar_ = nullptr;
    QStackedWidget *results_ = nullptr;
    CardGrid *grid_ = nullptr;
    MessageView *noMatchView_ = nullptr;
};

}  // namespace veltra
