#include "core/widgets/kit_accessibility.h"

#include "core/widgets/card.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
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

// Painted text: read as static text with its accessible name (the full, uncut text).
class TextAccessible : public QAccessibleWidget {
public:
    explicit TextAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
};

// A card: one item a student can press (Enter, Space or a click), or a plain group. A pressable
// card is a leaf: its name says everything its labels say, and its inner buttons only repeat
// the card's own action, so reading them again would only add noise.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(Card *card)
        : QAccessibleWidget(card, card->isActivatable() ? QAccessible::Button : QAccessible::Grouping) {}
    int childCount() const override { return card()->isActivatable() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override {
        return card()->isActivatable() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return card()->isActivatable() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QStringList actionNames() const override {
        return card()->isActivatable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override {
        if (name == pressAction() && card()->isActivatable()) card()->activate();
    }

private:
    Card *card() const { return static_cast<Card *>(widget()); }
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
        className == QLatin1String("veltra::Avatar"))
        return new HiddenAccessible(w);
    if (className == QLatin1String("veltra::Chip")) return new TextAccessible(w);
    if (className == QLatin1String("veltra::Card")) return new CardAccessible(static_cast<Card *>(w));
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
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
