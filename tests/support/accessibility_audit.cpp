#include "support/accessibility_audit.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QHash>
#include <QMetaEnum>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace veltra::test {

namespace {

QString roleName(QAccessible::Role role) {
    const char *key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role);
}

QAccessibleInterface *accessibleOf(const QWidget *w) {
    return QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
}

QString nameOf(const QWidget *w) {
    QAccessibleInterface *iface = accessibleOf(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString step(const QWidget *w) {
    QAccessibleInterface *iface = accessibleOf(w);
    const QString role = iface ? roleName(iface->role()) : QStringLiteral("?");
    return QStringLiteral("%1 %2 '%3'").arg(QString::fromLatin1(w->metaObject()->className()), role, nameOf(w));
}

bool takesTabFocus(const QWidget *w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisible();
}

// Roles a student acts on: each needs a name to be told apart.
bool isInteractive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Roles that say nothing about what a control is. (A named group, such as a card that is no
// button, says what it holds.)
bool isVagueRole(QAccessible::Role role) {
    return role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane ||
           role == QAccessible::Graphic;
}

QRect rectIn(const QWidget *w, const QWidget *window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// Where w sits on the page as it reads from its start: as if every scroll area around it were
// scrolled to the top, so a page scrolled down to its last control still reads top to bottom.
QRect placeOnPage(const QWidget *w, const QWidget *window) {
    QRect r = rectIn(w, window);
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto *area = qobject_cast<const QScrollArea *>(p))
            r.translate(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    return r;
}

// a reads before b: wholly above it, or on the same line and further left.
bool readsBefore(const QRect &a, const QRect &b) {
    if (a.bottom() < b.top()) return true;
    if (b.bottom() < a.top()) return false;
    return a.left() < b.left();
}

// The part of w its ancestors let show, in window coordinates; and whether a scroll area's
// view cut it because it is taller than that view.
QRect shownPart(const QWidget *w, const QWidget *window, bool *tallerThanView) {
    QRect shown = rectIn(w, window);
    *tallerThanView = false;
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        shown &= rectIn(p, window);
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget());
            area && area->viewport() == p && w->height() > p->height())
            *tallerThanView = true;
    }
    return shown & window->rect();
}

// One of a radio group whose checked choice Tab reaches: the arrow keys reach it.
bool reachedByArrows(const QWidget *w, const QList<QWidget *> &tabStops) {
    auto *radio = qobject_cast<const QRadioButton *>(w);
    if (!radio) return false;
    QList<QAbstractButton *> group;
    if (radio->group()) group = radio->group()->buttons();
    else if (radio->autoExclusive() && radio->parentWidget())
        group = radio->parentWidget()->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QAbstractButton *other : group)
        if (tabStops.contains(other)) return true;
    return false;
}

void auditTree(QAccessibleInterface *node, const QString &path, QStringList &problems, int depth = 0) {
    if (!node || depth > 60) return;
    if (node->state().invisible) return;
    static const QRegularExpression ligature(QStringLiteral("^[a-z]+(_[a-z]+)+$"));
    const QString name = node->text(QAccessible::Name);
    const QString here = path + QStringLiteral(" > ") + roleName(node->role()) + QStringLiteral(" '") + name +
                         QStringLiteral("'");
    if (isInteractive(node->role()) && name.trimmed().isEmpty())
        problems << QStringLiteral("no name: ") + here;
    for (const QString &text : {name, node->text(QAccessible::Value), node->text(QAccessible::Description)})
        if (ligature.match(text.trimmed()).hasMatch()) problems << QStringLiteral("reads an icon's ligature: ") + here;
    for (int i = 0; i < node->childCount(); ++i) auditTree(node->child(i), here, problems, depth + 1);
}

}  // namespace

QString describe(const QWidget *widget) {
    QStringList parts;
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w == widget || w->isWindow() || !nameOf(w).isEmpty()) parts.prepend(step(w));
    return parts.join(QStringLiteral(" > "));
}

AccessibilityAudit auditWindow(QWidget *window, QSize screenSize) {
    AccessibilityAudit audit;
    QStringList &problems = audit.problems;
    if (screenSize.isValid() && (window->width() > screenSize.width() || window->height() > screenSize.height()))
        problems << QStringLiteral("%1 is %2 x %3, larger than the screen")
                        .arg(describe(window))
                        .arg(window->width())
                        .arg(window->height());

    // Guarded: a card grid deletes cards that scroll far out of view while Tab walks on.
    QList<QPointer<QWidget>> focusable;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w->window() == window && takesTabFocus(w)) focusable << w;
    const auto auditStop = [&problems](QWidget *w) {
        QAccessibleInterface *iface = accessibleOf(w);
        if (!iface) {
            problems << QStringLiteral("not accessible: ") + describe(w);
            return;
        }
        if (iface->text(QAccessible::Name).trimmed().isEmpty()) problems << QStringLiteral("no name: ") + describe(w);
        if (isVagueRole(iface->role())) problems << QStringLiteral("no role: ") + describe(w);
        if (iface->state().invisible) problems << QStringLiteral("focusable but hidden from the tree: ") + describe(w);
    };
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->window() == window && takesTabFocus(w)) auditStop(w);
    if (focusable.isEmpty()) {
        problems << QStringLiteral("nothing in ") + describe(window) + QStringLiteral(" takes the keyboard focus");
        return audit;
    }

    // Walk with the Tab key from the first stop of the focus chain. Where each stop is and what it
    // is are taken when the focus is on it: a card grid builds a card when the focus reaches it.
    QList<QPointer<QWidget>> stops;
    QList<QRect> stopPlaces;
    QStringList stopNames;
    QWidget *first = focusable.first();
    first->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    for (QWidget *at = QApplication::focusWidget(); at;) {
        if (at->window() != window) {
            problems << QStringLiteral("Tab leaves the window at ") + describe(at);
            break;
        }
        if (stops.contains(at)) break;
        stops << at;
        stopPlaces << placeOnPage(at, window);
        stopNames << describe(at);
        if (!std::any_of(focusable.begin(), focusable.end(), [at](const QPointer<QWidget> &w) { return w == at; }))
            auditStop(at);
        audit.tabOrder << step(at);
        bool tallerThanView = false;
        const QRect shown = shownPart(at, window, &tallerThanView);
        if (shown.size() != at->size() && !(tallerThanView && shown.width() == at->width()))
            problems << QStringLiteral("focused but not wholly on screen: ") + describe(at);
        QTest::keyClick(at, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget *next = QApplication::focusWidget();
        if (next == at) {
            // The one control of a window keeps the focus; any other is a trap.
            if (focusable.size() > 1) problems << QStringLiteral("Tab does not leave ") + describe(at);
            break;
        }
        at = next;
    }

    QList<QWidget *> reached;
    for (QWidget *w : std::as_const(stops)) reached << w;
    for (QWidget *w : std::as_const(focusable))
        if (w && !reached.contains(w) && !reachedByArrows(w, reached))
            problems << QStringLiteral("Tab never reaches ") + describe(w);

    // Reading order: from the stop that reads first, each next stop reads after the one before.
    if (stops.size() > 1) {
        qsizetype start = 0;
        for (qsizetype i = 1; i < stops.size(); ++i)
            if (readsBefore(stopPlaces[i], stopPlaces[start])) start = i;
        for (qsizetype k = 1; k < stops.size(); ++k) {
            const qsizetype a = (start + k - 1) % stops.size();
            const qsizetype b = (start + k) % stops.size();
            if (readsBefore(stopPlaces[b], stopPlaces[a]))
                problems << QStringLiteral("Tab goes back against reading order from ") + stopNames[a] +
                                QStringLiteral(" to ") + stopNames[b];
        }
    }

    auditTree(accessibleOf(window), step(window), problems);
    return audit;
}

void expectAccessible(QWidget *window, QSize screenSize) {
    ASSERT_NE(window, nullptr) << "the state was not reached";
    const AccessibilityAudit audit = auditWindow(window, screenSize);
    EXPECT_TRUE(audit.problems.isEmpty()) << audit.problems.join(QLatin1Char('\n')).toStdString() << "\nTab order:\n"
                                          << audit.tabOrder.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(audit.tabOrder.isEmpty());
}

}  // namespace veltra::test
