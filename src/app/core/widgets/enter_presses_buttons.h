#pragma once

namespace veltra::kit {

// Qt presses a focused button with Space only; keyboard users press Enter. Outside dialogs,
// Enter and keypad Enter on a focused push button or tool button now do what Space does (press
// on the key's press, click on its release). Inside a dialog Qt's own rule stays: Enter presses
// the focused push button or else the default one. A card takes Enter itself (Card). Installed
// once for the application by installAccessibility().
void installEnterPressesButtons();

}  // namespace veltra::kit
