#pragma once

#include <QColor>
#include <QString>

#include <chrono>

class QWidget;

namespace veltra::platform {

enum class NoticeKind { info, error };

// Transient notices at the bottom of the window, announced to screen readers. A new notice
// replaces the one on show.
class Notices {
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    static constexpr std::chrono::milliseconds kShortDuration{4000};

    struct Colors {
        QColor background;
        QColor errorBackground;
        QColor text;
    };
    // The application's theme sets these once; until then neutral greys are used.
    static void setColors(const Colors &colors);

    static void show(QWidget *anywhereInWindow, const QString &text,
                     std::chrono::milliseconds duration = kDefaultDuration, NoticeKind kind = NoticeKind::info);
    // The text on show in this window, empty when none.
    static QString current(QWidget *anywhereInWindow);
};

}  // namespace veltra::platform
