#include "features/exam_session/view/blocked_shortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

namespace veltra {

bool isBlockedShortcut(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers pressed =
        modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return std::any_of(kBlockedShortcuts.begin(), kBlockedShortcuts.end(), [&](const BlockedShortcut &s) {
        return s.key == key && s.modifiers == pressed;
    });
}

BlockedShortcutFilter::BlockedShortcutFilter(QWidget *screen, std::function<void()> onBlockedClipboardIntent)
    : screen_(screen), onBlockedClipboardIntent_(std::move(onBlockedClipboardIntent)) {
    // On the application rather than the screen: the focused widget gets a key before any
    // filter of its ancestors would.
    if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool BlockedShortcutFilter::covers(QObject *receiver) const {
    auto *widget = qobject_cast<QWidget *>(receiver);
    // A dialog is a window of its own, so its widgets are not in the screen's window.
    return widget && screen_ && screen_->isVisible() && widget->window() == screen_->window();
}

bool BlockedShortcutFilter::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isBlockedShortcut(key->key(), key->modifiers()) || !covers(watched)) return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed, so no shortcut of the window runs; the key press itself comes next.
        event->accept();
        return true;
    }
    if (onBlockedClipboardIntent_) onBlockedClipboardIntent_();
    return true;
}

}  // namespace veltra
