#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <memory>
#include <vector>

namespace veltra::platform {

// A stack of pages inside the main window. push() completes with the result the page was
// popped with (null when it went any other way).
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
    struct Entry {
        QPointer<QWidget> page;
    };
    void showTop();
    std::vector<Entry> pages_;
};

}  // namespace veltra::platform
