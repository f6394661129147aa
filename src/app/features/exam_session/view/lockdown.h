#pragma once

#include "features/exam_session/model/session_rules.h"
#include "platform/window_manager.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class QWidget;

namespace veltra {

class BlockedShortcutFilter;
class WindowSwitchWarningDialog;

// What the lock-down asks of the screen it keeps the student on.
class LockdownHost {
public:
    // The screen is shown, not going away.
    virtual bool isShown() const = 0;
    // The back guard: the time has run out, the submission has finished, or the session could
    // not be opened.
    virtual bool leavingAllowed() const = 0;
    // Back to the exam list through the back guard.
    virtual void leave() = 0;
    // Answer entry runs: the screen is shown with the attempt open on it, the time has not run
    // out, and no submission runs or has finished.
    virtual bool countsWindowSwitches() const = 0;
    // A switch was counted: the screen shows it (Submit Only at the limit).
    virtual void windowSwitchCountChanged() = 0;
    // Sends every answer waiting for its debounce now.
    virtual void flushPendingAutosaves() = 0;
    // A dialog that waits for the student is open (a warning, the time-expired dialog, ...).
    virtual bool blockingDialogOpen() const = 0;
    virtual void setBlockingDialogOpen(bool open) = 0;
    // The time ran out behind another dialog: the student hears of it once that dialog closed.
    virtual void showMissedTimeExpiredDialog() = 0;
    // Submits without confirmation; false when nothing is loaded or a submission runs or has
    // finished.
    virtual bool requestSubmission() = 0;

protected:
    ~LockdownHost() = default;
};

// Keeps the student inside an active attempt: registers the screen with the window manager
// (focus losses, close requests) and switches close prevention on, and refuses leaving the
// screen or the application until the time has run out or the submission has finished. The
// first window switch warns, the second submits. The clipboard shortcuts are refused for as long
// as the screen lives. Owns _windowSwitchCount of the screen's state. A session that could not
// be opened may be left too; whenever answer entry opens again the screen installs the
// restrictions again (the exit button may have taken them off).
//
// | Phase           | Window switch                  | Back, close request | Exit button       | Shortcuts |
// |-----------------|--------------------------------|---------------------|-------------------|-----------|
// | Loading         | ignored                        | refused, notice     | refused, notice   | blocked   |
// | Failure         | ignored                        | to the exam list    | restrictions off, | blocked   |
// |                 |                                |                     | then "Exit App?"  |           |
// | Active          | counted: 1st warns, 2nd submits| refused, notice     | refused, notice   | blocked   |
// | Submit Only     | stays at 2; submits again      | refused, notice     | refused, notice   | blocked   |
// |                 | unless submitting or finished  |                     |                   |           |
// | Submitting      | ignored                        | refused, notice     | refused, notice   | blocked   |
// | Time expired    | ignored                        | to the exam list    | restrictions off, | blocked   |
// | Locked          | ignored                        | to the exam list    | then "Exit App?"  | blocked   |
class SessionLockdown : public platform::WindowListener {
public:
    SessionLockdown(QWidget &screen, LockdownHost &host);
    ~SessionLockdown() override;

    void installWindowRestrictions();
    void removeWindowRestrictions();

    // The window-switch limit was reached: only submitting is left.
    bool submitOnly() const { return session_rules::windowSwitchLimitReached(windowSwitchCount_); }

    // Another program or the desktop took the focus: counted while the attempt is open on the
    // screen, unless the time has run out or a submission runs or has finished.
    void onWindowBlur() override;
    // Closing the window was asked for while close prevention is on.
    void onWindowClose() override;

    // The back button, a back action and a refused close: leave when allowed, otherwise send
    // what waits for its debounce and say why not.
    void handleBlockedExit();
    // The exit button: the exit confirmation once leaving is allowed, else a blocked exit.
    QCoro::Task<> handleExitApp();

    // A blocked shortcut was pressed on the screen.
    void showClipboardBlockedNotice();

private:
    void handleWindowBlur();
    QCoro::Task<> showWindowSwitchWarning();
    // At the limit: submits without confirmation, unless a submission runs or has finished.
    void submitForWindowSwitchLimit();

    QWidget &screen_;
    LockdownHost &host_;
    int windowSwitchCount_ = 0;
    bool installed_ = false;
    QPointer<WindowSwitchWarningDialog> warning_;
    std::unique_ptr<BlockedShortcutFilter> shortcuts_;
};

}  // namespace veltra
