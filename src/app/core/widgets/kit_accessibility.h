#pragma once

class QString;
class QWidget;

namespace veltra::kit {

// Teaches the accessibility layer about the kit's painted widgets: icon labels, avatars,
// spinners, placeholders and the icons inside line edits are hidden, chips and pills read as
// text, and cards as buttons (as groups when they are not activatable). Also scrolls the control
// that gets the focus into view, keeps the characters typed into a password field out of
// accessibility events, lets a text field reached with Tab be announced, and lets Enter press the
// focused button (installEnterPressesButtons). Called by the kit widgets' constructors; installs
// once.
void installAccessibility();

// Says text to screen readers now, wherever the focus is: a status that changed in place (a
// sync step, a field's error, "Saved locally at ..."). The window holds one invisible
// notification that is shown again with the new text, which is what Orca speaks over AT-SPI.
// Say each change once, and not every tick of a progress.
void announce(QWidget *anywhereInWindow, const QString &text);

}  // namespace veltra::kit
