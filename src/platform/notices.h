#pragma once

#include <QString>

#include <chrono>

class QWidget;

namespace veltra::platform {

// Transient notices at the bottom of the window. A new notice replaces the one on show.
class Notices {
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    static constexpr std::chrono::milliseconds kShortDuration{4000};

    static void show(QWidget *anywhereInWindow, const QString &text,
                     std::chrono::milliseconds duration = kDefaultDuration, bool error = false);
    // The text on show in this window, empty when none (for tests).
    static QString current(QWidget *anywhereInWindow);
};

}  // namespace veltra::platform
