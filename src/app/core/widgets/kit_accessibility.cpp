#include "core/widgets/kit_accessibility.h"

#include "core/widgets/card.h"
#include "core/widgets/enter_presses_buttons.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace veltra::kit {

// The invisible notification of a window (see announce()).
class LiveRegion : public QWidget {
    Q_OBJECT
public:
    explicit LiveRegion(QWidget *window) : QWidget(window) {
        setObjectName(QStringLiteral("veltraLiveRegion"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        hide();
        // Out of the tree again once read, so nobody finds a stale message there later.
        idle_.setSingleShot(true);
        idle_.setInterval(10000);
        connect(&idle_, &QTimer::timeout, this, &QWidget::hide);
    }
    QString text() const { return text_; }
    void say(const QString &text) {
        text_ = text;
        // Showing again is what makes it heard: AT-SPI reports "showing", and Orca reads a
        // notification that appears.
        hide();
        show();
        idle_.start();
    }

private:
    QString text_;
    QTimer idle_;
};

namespace {

// Decoration: no name, no text, and reported invisible, so screen readers skip it.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Graphic) {}
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

// Qt reads a tooltip as the description when there is none. Where the tooltip only repeats the
// name (the uncut text of a chip, the hint of an icon-only button), a screen reader would say
// everything twice.
class NoTooltipDescription : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Description ? widget()->accessibleDescription() : QAccessibleWidget::text(t);
    }
};

// Painted text: read as static text with its accessible name (the full, uncut text).
class TextAccessible : public NoTooltipDescription {
public:
    explicit TextAccessible(QWidget *w) : NoTooltipDescription(w, QAccessible::StaticText) {}
};

// An icon-only button, named by its tooltip.
class IconButtonAccessible : public NoTooltipDescription {
public:
    explicit IconButtonAccessible(QAbstractButton *button) : NoTooltipDescription(button, QAccessible::Button) {}
    QStringList actionNames() const override { return QStringList{pressAction()} << QAccessibleWidget::actionNames(); }
    void doAction(const QString &name) override {
        if (name != pressAction()) return QAccessibleWidget::doAction(name);
        if (widget()->isEnabled()) static_cast<QAbstractButton *>(widget())->click();
    }
};

// A card: one item a student can press (Enter, Space or a click), or a plain group. A pressable
// card is a leaf: its name says everything its labels say, and its inner buttons only repeat
// the card's own action, so reading them again would only add noise; unless one of them has an
// action of its own, which must be found. A card whose description says what its labels say
// shows screen readers only its buttons inside: Orca reads a group's longer labels after its
// name, and would read the schedule and the limit twice.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(Card *card)
        : QAccessibleWidget(card, card->isActivatable() ? QAccessible::Button : QAccessible::Grouping) {}
    QAccessible::Role role() const override { return card()->isActivatable() ? QAccessible::Button : QAccessible::Grouping; }
    int childCount() const override { return static_cast<int>(shownChildren().size()); }
    QAccessibleInterface *child(int index) const override { return shownChildren().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return static_cast<int>(shownChildren().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
    QStringList actionNames() const override {
        return card()->isActivatable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override {
        if (name == pressAction() && card()->isActivatable()) card()->activate();
    }

private:
    Card *card() const { return static_cast<Card *>(widget()); }
    bool isLeaf() const { return card()->isActivatable() && !card()->hasFocusableContent(); }
    QList<QAccessibleInterface *> shownChildren() const {
        QList<QAccessibleInterface *> shown;
        if (isLeaf()) return shown;
        const bool describesItsLabels = !card()->accessibleDescription().isEmpty();
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *inner = QAccessibleWidget::child(i);
            if (inner && (!describesItsLabels || qobject_cast<QAbstractButton *>(inner->object()))) shown << inner;
        }
        return shown;
    }
};

class LiveRegionAccessible : public QAccessibleWidget {
public:
    explicit LiveRegionAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<LiveRegion *>(widget())->text() : QString();
    }
};

// The buttons a QLineEdit makes of its actions: an action without text is a decorative icon
// (the magnifier in a search field); one with text ("Clear search") is a named button.
bool isLineEditDecoration(QWidget *w) {
    auto *button = qobject_cast<QAbstractButton *>(w);
    return button && button->text().isEmpty() && button->toolTip().isEmpty();
}

QAccessibleInterface *factory(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (className == QLatin1String("veltra::kit::LiveRegion")) return new LiveRegionAccessible(w);
    if (className == QLatin1String("QLineEditIconButton") && isLineEditDecoration(w)) return new HiddenAccessible(w);
    if (className == QLatin1String("veltra::IconLabel") || className == QLatin1String("veltra::PlaceholderBlock") ||
        className == QLatin1String("veltra::Avatar") || className == QLatin1String("veltra::BusyIndicator"))
        return new HiddenAccessible(w);
    if (className == QLatin1String("veltra::Chip")) return new TextAccessible(w);
    if (className == QLatin1String("veltra::IconButton")) return new IconButtonAccessible(static_cast<QAbstractButton *>(w));
    // A named scroll area that takes the focus (long release notes) is a document to read and
    // scroll, not a nameless filler.
    if (className == QLatin1String("QScrollArea") && !w->accessibleName().isEmpty() && (w->focusPolicy() & Qt::TabFocus))
        return new QAccessibleWidget(w, QAccessible::Document);
    // Qt 6.4's own interface of a scroll area reads past its list of children when asked for
    // one that has just gone (a scroll bar hidden between a screen reader's two calls) and
    // crashes the application. The general one checks the index; the tree keeps its shape.
    if (className == QLatin1String("QScrollArea") || className == QLatin1String("QAbstractScrollArea"))
        return new QAccessibleWidget(w, QAccessible::Client);
    if (className == QLatin1String("veltra::Card")) return new CardAccessible(static_cast<Card *>(w));
    return nullptr;
}

}  // namespace

namespace {

// The control that gets the focus is scrolled wholly into view in every scroll area around it.
// Qt does that only when Tab moves within the area, and for a text field only as far as its
// cursor line, so the rest of a question's answer field could stay below the fold.
void keepFocusInView(QWidget *now) {
    for (QWidget *w = now ? now->parentWidget() : nullptr; w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(now)) continue;
        const QRect r(now->mapTo(area->widget(), QPoint(0, 0)), now->size());
        area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 8, r.height() / 2 + 8);
    }
}

// Every accessibility event of the application passes here on its way to the platform's bridge.
// Two of Qt's habits are mended on the way:
// - The text-change events of a password field carry the typed characters themselves, so a
//   screen reader speaks the password aloud and anything on the accessibility bus can read it.
//   They go out masked as the field's own text is ('*' each).
// - Qt reports the caret and selection of text fields that do not have the focus (a field
//   filled in while the page is built; a field reached with Tab reports them before its focus).
//   Orca takes such a field as focused and then says nothing at all about it when it is. Only
//   the caret of the field last reported focused is passed on: no other has a caret to follow.
QAccessible::UpdateHandler platformHandler = nullptr;
QPointer<QObject> reportedFocus;

void passOn(QAccessibleEvent *event);

bool isSecretField(QObject *object) {
    auto *field = qobject_cast<QLineEdit *>(object);
    return field && field->echoMode() != QLineEdit::Normal;
}

QString masked(const QString &text) { return QString(text.size(), QLatin1Char('*')); }

void mended(QAccessibleEvent *event) {
    QObject *object = event->object();
    if (event->type() == QAccessible::Focus) reportedFocus = object;
    const bool caretReport =
        event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged;
    if (caretReport && object != reportedFocus) return;
    if (!isSecretField(object)) return passOn(event);
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent safe(e->object(), e->changePosition(), masked(e->textInserted()));
        safe.setCursorPosition(e->cursorPosition());
        return passOn(&safe);
    }
    case QAccessible::TextRemoved: {
        auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent safe(e->object(), e->changePosition(), masked(e->textRemoved()));
        safe.setCursorPosition(e->cursorPosition());
        return passOn(&safe);
    }
    case QAccessible::TextUpdated: {
        auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent safe(e->object(), e->changePosition(), masked(e->textRemoved()),
                                        masked(e->textInserted()));
        safe.setCursorPosition(e->cursorPosition());
        return passOn(&safe);
    }
    default:
        return passOn(event);
    }
}

void passOn(QAccessibleEvent *event) {
    if (platformHandler) return platformHandler(event);
    // Qt gives an event to the platform's bridge only while no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(mended);
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        installEnterPressesButtons();
        platformHandler = QAccessible::installUpdateHandler(mended);
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
            QObject::connect(app, &QApplication::focusChanged, app, [](QWidget *, QWidget *now) { keepFocusInView(now); });
        return true;
    }();
    Q_UNUSED(installed);
}

void announce(QWidget *anywhereInWindow, const QString &text) {
    if (!anywhereInWindow || text.isEmpty()) return;
    installAccessibility();
    QWidget *window = anywhereInWindow->window();
    auto *region = window->findChild<LiveRegion *>(QString(), Qt::FindDirectChildrenOnly);
    if (!region) region = new LiveRegion(window);
    region->say(text);
}

}  // namespace veltra::kit

#include "kit_accessibility.moc"
