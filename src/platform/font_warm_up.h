#pragma once

#include <thread>

namespace veltra::platform {

// Reads the system's font configuration on a thread of its own while start-up goes on. The
// first screen's text needs it, and reading it (every configuration file and font cache) takes
// longer than anything else before the first frame; Qt reads it at its first use of a font, on
// the GUI thread, and then finds it read. Joined when it goes. Where Qt's fonts do not come
// from fontconfig it does nothing.
//
//   QApplication app(argc, argv);
//   platform::FontConfigurationWarmUp fonts;
class FontConfigurationWarmUp {
public:
    FontConfigurationWarmUp();
    ~FontConfigurationWarmUp();
    FontConfigurationWarmUp(const FontConfigurationWarmUp &) = delete;
    FontConfigurationWarmUp &operator=(const FontConfigurationWarmUp &) = delete;

private:
    std::thread thread_;
};

}  // namespace veltra::platform
