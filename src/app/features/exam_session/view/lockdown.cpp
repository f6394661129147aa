#include "features/exam_session/view/lockdown.h"

#include "core/widgets/app_exit_button.h"
#include "features/exam_session/view/autosave.h"
#include "features/exam_session/view/blocked_shortcuts.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "features/exam_session/view/window_switch_warning_dialog.h"
#include "platform/notices.h"
#include "platform/plugin_registry.h"

#include <QPointer>

namespace veltra {

namespace {
platform::WindowManager *windowManager() {
    return platform::PluginRegistry::instance().windowManagerPtr().get();
}
}  // namespace

SessionLockdown::SessionLockdown(ExamSessionScreen &screen)
    : screen_(screen),
      shortcuts_(std::make_unique<BlockedShortcutFilter>(&screen, [this] { showClipboardBlockedNotice(); })) {}

SessionLockdown::~SessionLockdown() {
    removeWindowRestrictions();
    // The warning belongs to this screen, not to the one the student returns to.
    if (warning_) warning_->done(QDialog::Rejected);
}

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
    if (screen_.timeExpired() || screen_.submissionLocked_ || screen_.submitting_) return;
    handleWindowBlur();
}

void SessionLockdown::handleWindowBlur() {
    if (!screen_.mounted()) return;
    if (windowSwitchCount_ < 2) {
        ++windowSwitchCount_;
        screen_.render();
    }
    if (windowSwitchCount_ < 2) {
        if (screen_.autosave_) screen_.autosave_->flushPendingAutosaves();
        if (!screen_.blockingDialogOpen_) showWindowSwitchWarning();
        return;
    }
    // Its promise was kept: the next switch submits, so the warning has nothing left to say.
    if (warning_) warning_->done(QDialog::Rejected);
    submitForWindowSwitchLimit();
}

QCoro::Task<> SessionLockdown::showWindowSwitchWarning() {
    screen_.blockingDialogOpen_ = true;
    QPointer<ExamSessionScreen> screen(&screen_);
    auto *dialog = new WindowSwitchWarningDialog(screen_.window());
    warning_ = dialog;
    auto asking = ModalDialog::ask(dialog);
    const int result = co_await std::move(asking);
    if (!screen) co_return;
    screen_.blockingDialogOpen_ = false;
    if (result == QDialog::Accepted) {
        if (platform::WindowManager *manager = windowManager()) manager->focus();
    }
    screen_.showMissedTimeExpiredDialog();
}

void SessionLockdown::submitForWindowSwitchLimit() {
    const ExamSessionLoaded *state = screen_.loaded();
    if (!state || state->isSubmissionBusy()) return;
    const ExamSessionModel session = state->session;
    screen_.submitSession(session);
    if (screen_.mounted())
        platform::Notices::show(&screen_, QStringLiteral("Window switching limit reached. Submitting exam now."),
                                std::chrono::seconds(4));
}

void SessionLockdown::showClipboardBlockedNotice() {
    if (screen_.mounted())
        platform::Notices::show(&screen_, QStringLiteral("Copy and paste are disabled during the exam."),
                                std::chrono::seconds(4));
}

void SessionLockdown::onWindowClose() {
    if (screen_.leavingAllowed()) screen_.leaveThroughBackGuard();
    else handleBlockedExit();
}

void SessionLockdown::handleBlockedExit() {
    if (screen_.leavingAllowed()) {
        screen_.leaveThroughBackGuard();
        return;
    }
    if (screen_.autosave_) screen_.autosave_->flushPendingAutosaves();
    if (screen_.mounted())
        platform::Notices::show(&screen_, QStringLiteral("Leaving the exam is disabled while it is active."),
                                std::chrono::seconds(4));
}

QCoro::Task<> SessionLockdown::handleExitApp() {
    if (!screen_.leavingAllowed()) {
        handleBlockedExit();
        co_return;
    }
    QPointer<ExamSessionScreen> screen(&screen_);
    // Close prevention must be off before the window is asked to close.
    removeWindowRestrictions();
    if (!screen || !screen->mounted()) co_return;
    auto confirming = AppExitButton::confirmAndExit(screen);
    co_await std::move(confirming);
}

}  // namespace veltra
