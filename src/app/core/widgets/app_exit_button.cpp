#include "core/widgets/app_exit_button.h"

#include "core/theme/app_theme.h"
#include "platform/icons.h"
#include "platform/plugin_registry.h"

#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltra {

AppExitButton::AppExitButton(QWidget *parent, std::function<void()> onPressed, bool enabled)
    : QToolButton(parent), onPressed_(std::move(onPressed)) {
    setObjectName(QStringLiteral("appExitButton"));
    setProperty("kind", QStringLiteral("outlinedIcon"));
    const auto theme = AppTheme::light();
    setIcon(platform::Icons::icon(QStringLiteral("power_settings_new"), theme.colors().primary));
    setIconSize(QSize(22, 22));
    setToolTip(tooltipText());
    setAccessibleName(tooltipText());
    setCursor(Qt::PointingHandCursor);
    setEnabled(enabled);
    connect(this, &QToolButton::clicked, this, [this] {
        if (!isEnabled()) return;
        if (onPressed_) onPressed_();
        else confirmAndExit(this);
    });
}

QDialog *AppExitButton::buildConfirmDialog(QWidget *parent) {
    const auto theme = AppTheme::light();
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("exitConfirmDialog"));
    dialog->setWindowTitle(QStringLiteral("Exit App?"));
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto *icon = new QLabel(dialog);
    // A pixmap, not the icon font on the label: the application style sheet sets every
    // widget's font family.
    icon->setPixmap(platform::Icons::icon(QStringLiteral("power_settings_new"), theme.colors().primary).pixmap(24, 24));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Exit App?"), dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setAlignment(Qt::AlignHCenter);
    title->setStyleSheet(QStringLiteral("font-size: 22px;"));
    layout->addWidget(title);
    auto *text = new QLabel(QStringLiteral("The application will close."), dialog);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme.mutedOnSurface().name()));
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("kind", QStringLiteral("text"));
    auto *exit = new QPushButton(platform::Icons::icon(QStringLiteral("power_settings_new"), theme.colors().onPrimary),
                                 QStringLiteral("Exit"), dialog);
    exit->setObjectName(QStringLiteral("exitButton"));
    exit->setProperty("kind", QStringLiteral("filled"));
    buttons->addWidget(cancel);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(exit, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QCoro::Task<> AppExitButton::confirmAndExit(QWidget *context) {
    // Deleted by hand after the answer: the resume is queued, and a dialog deleted on close
    // could be gone before it.
    QPointer<QDialog> dialog = buildConfirmDialog(context ? context->window() : nullptr);
    dialog->open();
    const int answer = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    if (answer == QDialog::Accepted) co_await exitApplication();
}

QCoro::Task<> AppExitButton::exitApplication() {
    platform::PluginRegistry::instance().windowManager().close();
    co_return;
}

}  // namespace veltra
