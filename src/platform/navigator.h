#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <memory>
#include <vector>

namespace veltra::platform {

// A stack of pages inside the main window. push() completes with the result the page was
// popped with, and with a null result when the page leaves any other way: replaced, dropped
// by setHome(), deleted, or with the navigator itself.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator that holds this widget, or null.
    static Navigator *of(const QWidget *widget);

    void setHome(QWidget *page);
    QCoro::Task<QVariant> push(QWidget *page);
    void replace(QWidget *page);
    // Pops the top page unless it is the only one.
    bool pop(const QVariant &result = {});
    bool canPop() const { return pages_.size() > 1; }
    QWidget *top() const;
    int depth() const { return static_cast<int>(pages_.size()); }

signals:
    void pageChanged(QWidget *page);
    void popped(QWidget *page, QVariant result);

private:
    class Outcome;
    struct Entry {
        QPointer<QWidget> page;
        // What the push() awaiting this page completes with; shared with that coroutine.
        std::shared_ptr<Outcome> outcome;
    };
    Entry makeEntry(QWidget *page);
    void showTop();
    // Takes the entry's page out, deletes it later and completes its push().
    void retire(Entry entry, const QVariant &result);
    std::vector<Entry> pages_;
};

}  // namespace veltra::platform
