#pragma once

#include <QObject>

class QApplication;

namespace veltra::host {

// Ends the process when its last window closes.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QApplication &app);
    static bool shouldTerminateAfterLastWindowClosed() { return true; }
    static bool supportsSecureRestorableState() { return true; }
};

}  // namespace veltra::host
