#include "features/exam_session/view/lockdown.h"

#include "core/widgets/app_exit_button.h"
#include "features/exam_session/view/autosave.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "platform/notices.h"
#include "platform/plugin_registry.h"

#include <QPointer>

namespace veltra {

namespace {
platform::WindowManager *windowManager() {
    return platform::PluginRegistry::instance().windowManagerPtr().get();
}
}  // namespace

SessionLockdown::SessionLockdown(ExamSessionScreen &screen) : screen_(screen) {}

SessionLockdown::~SessionLockdown() { removeWindowRestrictions(); }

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

void SessionLockdown::onWindowBlur() {}

void SessionLockdown::onWindowClose() {
    if (screen_.timeExpired() || screen_.submissionLocked_) screen_.leaveThroughBackGuard();
    else handleBlockedExit();
}

void SessionLockdown::handleBlockedExit() {
    if (screen_.timeExpired() || screen_.submissionLocked_) {
        screen_.leaveThroughBackGuard();
        return;
    }
    if (screen_.autosave_) screen_.autosave_->flushPendingAutosaves();
    if (screen_.mounted())
        platform::Notices::show(&screen_, QStringLiteral("Leaving the exam is disabled while it is active."),
                                std::chrono::seconds(4));
}

QCoro::Task<> SessionLockdown::handleExitApp() {
    if (!screen_.timeExpired() && !screen_.submissionLocked_) {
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
