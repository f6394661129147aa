/*
 * Reacts to focus losses, close requests and exit attempts during an exam, asking the host screen
 * whether each one counts or is allowed. A counted focus loss goes from onWindowBlur to
 * handleWindowBlur, which either warns or submits. Close requests and refused exits meet in
 * handleBlockedExit. The window manager must be told to stop preventing close before the
 * application can exit, so handleExitApp lifts the restrictions first.
 */
#include "features/exam_session/view/lockdown.h"

#include "core/widgets/app_exit_button.h"
#include "features/exam_session/view/blocked_shortcuts.h"
#include "features/exam_session/view/window_switch_warning_dialog.h"
#include "platform/notices.h"
#include "platform/plugin_registry.h"

#include <QPointer>

namespace veltra {

namespace {
// May be null, so callers look it up at each use and check it.
platform::WindowManager *windowManager() {
    return platform::PluginRegistry::instance().windowManagerPtr().get();
}
}  // namespace

SessionLockdown::SessionLockdown(QWidget &screen, LockdownHost &host)
    : screen_(screen), host_(host),
      shortcuts_(std::make_unique<BlockedShortcutFilter>(&screen, [this] { showClipboardBlockedNotice(); })) {}

SessionLockdown::~SessionLockdown() {
    removeWindowRestrictions();
    // The warning belongs to this screen, not to the one the student returns to.
    if (warning_) warning_->done(QDialog::Rejected);
}

// Can be called repeatedly: installed_ keeps the listener from being added twice. Without a
// manager it stays false, so a later call can still install.
void SessionLockdown::installWindowRestrictions() {
    platform::WindowManager *manager = windowManager();
    if (!manager || installed_) return;
    installed_ = true;
    manager->addListener(this);
    manager->setPreventClose(true);
}

void SessionLockdown::removeWindowRestrictions() {
    platform::WindowManager *manager = windowManager();
    if (!manager || !installed_) return;
    installed_ = false;
    manager->removeListener(this);
    manager->setPreventClose(false);
}

void SessionLockdown::onWindowBlur() {
    if (host_.countsWindowSwitches()) handleWindowBlur();
}

// The limit is tested twice because the increment can reach it. With a limit of 2, the first
// switch goes 0 to 1 and warns; the second goes 1 to 2, skips the warning and submits. Later
// switches leave the count at 2 and ask for submission again.
void SessionLockdown::handleWindowBlur() {
    if (!submitOnly()) {
        ++windowSwitchCount_;
        host_.windowSwitchCountChanged();
    }
    if (!submitOnly()) {
        host_.flushPendingAutosaves();
        if (!host_.blockingDialogOpen()) showWindowSwitchWarning();
        return;
    }
    // Its promise was kept: the next switch submits, so the warning has nothing left to say.
    if (warning_) warning_->done(QDialog::Rejected);
    submitForWindowSwitchLimit();
}

// The blocking flag is set before the first suspension, so another blur cannot stack a second
// warning. Only an accepted warning pulls the window back to the front; a rejected one leaves the
// focus where it is.
QCoro::Task<> SessionLockdown::showWindowSwitchWarning() {
    host_.setBlockingDialogOpen(true);
    QPointer<QWidget> screen(&screen_);
    auto *dialog = new WindowSwitchWarningDialog(screen_.window());
    warning_ = dialog;
    auto asking = ModalDialog::ask(dialog);
    const int result = co_await std::move(asking);
    // The screen may have been destroyed while the dialog was open; no member may be touched
    // before this check.
    if (!screen) co_return;
    host_.setBlockingDialogOpen(false);
    if (result == QDialog::Accepted) {
        if (platform::WindowManager *manager = windowManager()) manager->focus();
    }
    host_.showMissedTimeExpiredDialog();
}

void SessionLockdown::submitForWindowSwitchLimit() {
    // A refused request ends here, so the notice never announces a submission that did not start.
    if (!host_.requestSubmission()) return;
    if (host_.isShown())
        platform::Notices::show(&screen_, QStringLiteral("Window switching limit reached. Submitting exam now."),
                                std::chrono::seconds(4));
}

void SessionLockdown::showClipboardBlockedNotice() {
    if (host_.isShown())
        platform::Notices::show(&screen_, QStringLiteral("Copy and paste are disabled during the exam."),
                                std::chrono::seconds(4));
}

void SessionLockdown::onWindowClose() { handleBlockedExit(); }

void SessionLockdown::handleBlockedExit() {
    if (host_.leavingAllowed()) {
        host_.leave();
        return;
    }
    host_.flushPendingAutosaves();
    if (host_.isShown())
        platform::Notices::show(&screen_, QStringLiteral("Leaving the exam is disabled while it is active."),
                                std::chrono::seconds(4));
}

QCoro::Task<> SessionLockdown::handleExitApp() {
    if (!host_.leavingAllowed()) {
        handleBlockedExit();
        co_return;
    }
    QPointer<QWidget> screen(&screen_);
    // Close prevention must be off before the window is asked to close.
    removeWindowRestrictions();
    if (!screen || !host_.isShown()) co_return;
    auto confirming = AppExitButton::confirmAndExit(screen);
    co_await std::move(confirming);
}

}  // namespace veltra
