#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QKeyEvent;
class QWidget;

namespace veltra {

// The clipboard and select-all key combinations refused on the exam-session screen. Each
// matches only with exactly its modifiers among Control, Shift, Alt and Meta (Meta is the
// Command key on macOS); the keypad flag, and so the Num Lock state, does not matter.
struct BlockedShortcut {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

inline constexpr std::array<BlockedShortcut, 10> kBlockedShortcuts{{
    {Qt::Key_C, Qt::ControlModifier},
    {Qt::Key_V, Qt::ControlModifier},
    {Qt::Key_X, Qt::ControlModifier},
    {Qt::Key_A, Qt::ControlModifier},
    {Qt::Key_Insert, Qt::ControlModifier},
    {Qt::Key_Insert, Qt::ShiftModifier},
    {Qt::Key_C, Qt::MetaModifier},
    {Qt::Key_V, Qt::MetaModifier},
    {Qt::Key_X, Qt::MetaModifier},
    {Qt::Key_A, Qt::MetaModifier},
}};

bool isBlockedShortcut(int key, Qt::KeyboardModifiers modifiers);

// Refuses the blocked combinations on every widget of one screen, ahead of the widgets' own
// shortcuts (the answer field's copy and paste among them), also on key repeat, and raises the
// blocked-clipboard intent instead. Windows over the screen (its dialogs) and other screens keep
// their shortcuts. It watches the application's key events for as long as it lives.
class BlockedShortcutFilter : public QObject {
public:
    BlockedShortcutFilter(QWidget *screen, std::function<void()> onBlockedClipboardIntent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool covers(QObject *receiver) const;

    QPointer<QWidget> screen_;
    std::function<void()> onBlockedClipboardIntent_;
};

}  // namespace veltra
