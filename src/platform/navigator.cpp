#include "platform/navigator.h"

#include <QApplication>
#include <QCoroSignal>

namespace veltra::platform {

// The result of one pushed page. It lives in the awaiting coroutine's frame as well as in the
// stack entry, so the (queued) resume finds it even when the navigator is gone.
class Navigator::Outcome : public QObject {
    Q_OBJECT
public:
    void complete(const QVariant &result) {
        if (done) return;
        done = true;
        value = result;
        emit completed();
    }
    bool done = false;
    QVariant value;

signals:
    void completed();
};

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent) {}

Navigator::~Navigator() {
    for (Entry &e : pages_)
        if (e.outcome) e.outcome->complete(QVariant());
}

Navigator *Navigator::of(const QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(w)) return nav;
    return nullptr;
}

Navigator::Entry Navigator::makeEntry(QWidget *page) {
    Entry entry{page, std::make_shared<Outcome>()};
    // A page deleted by someone else has left too.
    connect(page, &QObject::destroyed, entry.outcome.get(), [outcome = entry.outcome.get()] {
        outcome->complete(QVariant());
    });
    return entry;
}

void Navigator::retire(Entry entry, const QVariant &result) {
    if (entry.page) {
        removeWidget(entry.page);
        entry.page->deleteLater();
    }
    entry.outcome->complete(result);
}

void Navigator::setHome(QWidget *page) {
    std::vector<Entry> old;
    old.swap(pages_);
    pages_.push_back(makeEntry(page));
    addWidget(page);
    showTop();
    for (Entry &e : old) retire(std::move(e), QVariant());
}

QWidget *Navigator::top() const { return pages_.empty() ? nullptr : pages_.back().page.data(); }

namespace {

// The page that comes to the top gets the keyboard focus unless it holds it already or another
// window (a dialog) has it: the control that had it may have gone with the old page or been
// disabled while the page worked, and a keyboard or screen reader user would be left on nothing.
void focusInto(QWidget *page) {
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() != page->window()) return;
    if (focus && focus->isEnabled() && page->isAncestorOf(focus)) return;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

}  // namespace

void Navigator::showTop() {
    if (QWidget *t = top()) {
        setCurrentWidget(t);
        focusInto(t);
        emit pageChanged(t);
    }
}

QCoro::Task<QVariant> Navigator::push(QWidget *page) {
    Entry entry = makeEntry(page);
    const std::shared_ptr<Outcome> outcome = entry.outcome;
    pages_.push_back(std::move(entry));
    addWidget(page);
    showTop();
    if (!outcome->done) {
        auto leaving = qCoro(outcome.get(), &Outcome::completed);
        co_await std::move(leaving);
    }
    co_return QVariant(outcome->value);
}

void Navigator::replace(QWidget *page) {
    if (pages_.empty()) {
        setHome(page);
        return;
    }
    Entry old = std::move(pages_.back());
    pages_.back() = makeEntry(page);
    addWidget(page);
    showTop();
    retire(std::move(old), QVariant());
}

bool Navigator::pop(const QVariant &result) {
    if (pages_.size() <= 1) return false;
    Entry old = std::move(pages_.back());
    pages_.pop_back();
    showTop();
    QWidget *page = old.page.data();
    retire(std::move(old), result);
    emit popped(page, result);
    return true;
}

}  // namespace veltra::platform

#include "navigator.moc"
