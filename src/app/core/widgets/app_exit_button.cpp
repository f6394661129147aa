/*
 * Offers a power button that runs the caller's callback or, without one, asks for confirmation and
 * then closes the window through the window manager. The confirmation is a coroutine that waits
 * for the dialog's answer without blocking the event loop.
 */
#include "core/widgets/app_exit_button.h"

#include "core/theme/app_theme.h"
#include "core/widgets/modal_dialog.h"
#include "platform/plugin_registry.h"

#include <QPointer>

namespace veltra {

AppExitButton::AppExitButton(QWidget *parent, std::function<void()> onPressed, bool enabled)
    : IconButton(QStringLiteral("power_settings_new"), tooltipText(), parent), onPressed_(std::move(onPressed)) {
    setObjectName(QStringLiteral("appExitButton"));
    setEnabled(enabled);
    connect(this, &QToolButton::clicked, this, [this] {
        if (!isEnabled()) return;
        if (onPressed_) onPressed_();
        else confirmAndExit(this);
    });
}

QCoro::Task<> AppExitButton::confirmAndExit(QWidget *context) {
    ModalDialog::Options options;
    options.iconName = QStringLiteral("power_settings_new");
    options.iconColor = AppTheme::light().colors().primary;
    options.title = QStringLiteral("Exit App?");
    // Parented to the top-level window rather than to the widget passed in; a null context gives a
    // dialog without a parent.
    auto *dialog = new ModalDialog(options, context ? context->window() : nullptr);
    dialog->addText(QStringLiteral("The application will close."));
    dialog->addAction(ButtonKind::text, QString(), QStringLiteral("Cancel"), QDialog::Rejected);
    dialog->addAction(ButtonKind::filled, QStringLiteral("power_settings_new"), QStringLiteral("Exit"),
                      QDialog::Accepted);
    auto asking = ModalDialog::ask(dialog);
    const int answer = co_await std::move(asking);
    // Any result other than Accepted leaves the application open.
    if (answer != QDialog::Accepted) co_return;
    auto exiting = exitApplication();
    co_await std::move(exiting);
}

QCoro::Task<> AppExitButton::exitApplication() {
    platform::PluginRegistry::instance().windowManager().close();
    co_return;
}

}  // namespace veltra
