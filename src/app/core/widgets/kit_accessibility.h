#pragma once

namespace veltra::kit {

// Teaches the accessibility layer about the kit's painted widgets: icon labels, avatars and
// placeholders are hidden, chips and pills read as text, and cards as buttons (as groups when
// they are not activatable). Called by those widgets' constructors; installs once.
void installAccessibility();

}  // namespace veltra::kit
