#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace veltra::test {

// What a student who cannot see the screen, or uses only the keyboard, meets in one window (the
// main window or a dialog) as it is now. Each problem names the control by its path of class
// names and accessible names, so a failure says which control it was.
struct AccessibilityAudit {
    QStringList problems;
    // The Tab order as walked with the Tab key: "role: name" per stop.
    QStringList tabOrder;
};

// Walks the window's Tab order with the Tab key (so the focus moves and scroll areas scroll as
// they do for a student) and reads the accessibility tree below it:
// - every visible control that takes the focus, and every interactive node of the tree, has a
//   name and a role;
// - Tab visits the controls in reading order (top to bottom, left to right on a line; a
//   wrap-around from the last to the first is fine) and reaches every focusable control,
//   except the other choices of a radio group, which the arrow keys reach;
// - a control that has the focus is entirely on screen (or fills its scroll area's view);
// - no node of the tree reads as an icon's ligature ("check_circle");
// - the window fits on a screen of screenSize (logical pixels), when one is given.
AccessibilityAudit auditWindow(QWidget *window, QSize screenSize = QSize());

// Fails the current test with every problem of auditWindow() and the Tab order walked.
void expectAccessible(QWidget *window, QSize screenSize = QSize());

// The path of a widget as a screen reader user would tell it: "Dialog 'Exit App?' > Button ''".
QString describe(const QWidget *widget);

}  // namespace veltra::test
