/*
 * Applies the delegate's last-window policy to the application, which becomes its Qt parent.
 */
#include "app_delegate.h"

#include <QApplication>

namespace veltra::host {

AppDelegate::AppDelegate(QApplication &app) : QObject(&app) {
    app.setQuitOnLastWindowClosed(shouldTerminateAfterLastWindowClosed());
}

}  // namespace veltra::host
