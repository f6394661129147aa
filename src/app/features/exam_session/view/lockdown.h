#pragma once

#include "platform/window_manager.h"

#include <QCoroTask>

namespace veltra {

class ExamSessionScreen;

// Keeps the student inside an active attempt: registers the screen with the window manager
// (focus losses, close requests) and switches close prevention on, and refuses leaving the
// screen or the application until the time has run out or the submission has finished. Owns
// _windowSwitchCount of the screen's state.
class SessionLockdown : public platform::WindowListener {
public:
    explicit SessionLockdown(ExamSessionScreen &screen);
    ~SessionLockdown() override;

    void installWindowRestrictions();
    void removeWindowRestrictions();
    bool isInstalled() const { return installed_; }

    int windowSwitchCount() const { return windowSwitchCount_; }
    // The window-switch limit was reached: only submitting is left.
    bool submitOnly() const { return windowSwitchCount_ >= 2; }

    // A focus loss of the main window. Not counted yet: counting, the warning and the submission
    // at the limit go here.
    void onWindowBlur() override;
    // Closing the window was asked for while close prevention is on.
    void onWindowClose() override;

    // The back button, a back action and a refused close: leave when allowed, otherwise send
    // what waits for its debounce and say why not.
    void handleBlockedExit();
    // The exit button: the exit confirmation once leaving is allowed, else a blocked exit.
    QCoro::Task<> handleExitApp();

private:
    friend struct ExamSessionScreenTestAccess;

    ExamSessionScreen &screen_;
    int windowSwitchCount_ = 0;
    bool installed_ = false;
};

}  // namespace veltra
