#include "core/widgets/kit_accessibility.h"

#include "core/widgets/card.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace veltra::kit {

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

// A card: one item a student can press (Enter, Space or a click), or a plain group.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(Card *card)
        : QAccessibleWidget(card, card->isActivatable() ? QAccessible::Button : QAccessible::Grouping) {}
    QStringList actionNames() const override {
        return card()->isActivatable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override {
        if (name == pressAction() && card()->isActivatable()) card()->activate();
    }

private:
    Card *card() const { return static_cast<Card *>(widget()); }
};

QAccessibleInterface *factory(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto *w = static_cast<QWidget *>(object);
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

}  // namespace veltra::kit
