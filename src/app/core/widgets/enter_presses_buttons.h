#pragma once

namespace veltra::kit {

// Qt presses a focused button with Space only; keyboard users press Enter. Enter and keypad
// Enter on a focused push button or tool button now do what Space does (press on the key's
// press, click on its release), in dialogs too: a student who tabbed to "Review" must not
// submit the exam with Enter. Enter in a dialog's field still presses its default button. A
// card takes Enter itself (Card). Installed once for the application by installAccessibility().
void installEnterPressesButtons();

}  // namespace veltra::kit
