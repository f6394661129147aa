#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace veltra::platform {

// Icons drawn from the Material Icons font by ligature name ("power_settings_new").
class Icons {
public:
    // Registers the embedded fonts once; safe to call again, from any thread.
    static void loadFonts();
    static QFont font(int pixelSize);
    static QIcon icon(const QString &name, const QColor &color, int size = 24);

private:
    static void registerFonts();
};

}  // namespace veltra::platform
