#pragma once

#include <thread>

namespace veltra::platform {

// Loads the fonts on a thread of its own while start-up goes on: the system's font configuration
// (every fontconfig file and cache) and font list, then the embedded fonts (Icons::loadFonts).
// The first screen needs them, and they take longer than anything else before its first frame;
// the first text on the GUI thread waits for them if they are not loaded yet. Joined when it
// goes.
//
//   QApplication app(argc, argv);
//   platform::FontWarmUp fonts;
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

private:
    std::thread thread_;
};

}  // namespace veltra::platform
