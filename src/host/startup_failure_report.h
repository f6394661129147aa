#pragma once

#include <QString>

class QMessageBox;

namespace veltra {
class StartupFailure;
}

namespace veltra::host {

// The platform's report of an error that stopped start-up: one line on standard error and, when
// a display is up, a plain message window for the person in front of it. Nothing of the
// application is shown, and nothing is done to the file concerned.

// Whether windows reach a person: not offscreen, and a display to show them on.
bool canShowWindows();

// The message window: the application's name as title, the sentence to read aloud to IT, the
// technical cause and the file or folder for IT, and one button. Enter and Escape close it.
QMessageBox *startupFailureWindow(const StartupFailure &failure, const QString &appName);

// Reports the failure and ends the event loop with exit code 1, once the window (if any) is closed.
void reportStartupFailure(const StartupFailure &failure);

}  // namespace veltra::host
