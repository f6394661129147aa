#include "platform/navigator.h"

#include <QCoroSignal>

namespace veltra::platform {

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent) {}

Navigator::~Navigator() = default;

Navigator *Navigator::of(const QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(w)) return nav;
    return nullptr;
}

void Navigator::setHome(QWidget *page) {
    for (auto &e : pages_)
        if (e.page) e.page->deleteLater();
    pages_.clear();
    pages_.push_back({page});
    addWidget(page);
    showTop();
}

QWidget *Navigator::top() const { return pages_.empty() ? nullptr : pages_.back().page.data(); }

void Navigator::showTop() {
    if (QWidget *t = top()) {
        setCurrentWidget(t);
        emit pageChanged(t);
    }
}

QCoro::Task<QVariant> Navigator::push(QWidget *page) {
    QPointer<QWidget> guard(page);
    QPointer<Navigator> self(this);
    pages_.push_back({page});
    addWidget(page);
    showTop();
    // Wait until this page is the one popped, or it disappears another way.
    while (true) {
        auto result = co_await qCoro(this, &Navigator::popped);
        if (!self) co_return QVariant();
        const auto &[which, value] = result;
        if (which == page) co_return value;
        if (!guard) co_return QVariant();
    }
}

void Navigator::replace(QWidget *page) {
    if (pages_.empty()) {
        setHome(page);
        return;
    }
    QPointer<QWidget> old = pages_.back().page;
    pages_.back() = {page};
    addWidget(page);
    showTop();
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
}

bool Navigator::pop(const QVariant &result) {
    if (pages_.size() <= 1) return false;
    QPointer<QWidget> old = pages_.back().page;
    pages_.pop_back();
    showTop();
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
    emit popped(old.data(), result);
    return true;
}

}  // namespace veltra::platform
