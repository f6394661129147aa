#include "features/auth/view/login_screen.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/app_version_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace veltra {

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginScreen"));
    const auto theme = AppTheme::light();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("loginSidePanel"));
    side->setAttribute(Qt::WA_StyledBackground);
    side->setStyleSheet(QStringLiteral("#loginSidePanel { background: %1; }").arg(theme.colors().primary.name()));
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(40, 40, 40, 32);
    auto *name = new QLabel(AppConfig::appName(), side);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 32px; font-weight: bold;").arg(theme.colors().onPrimary.name()));
    sideLayout->addWidget(name);
    sideLayout->addStretch();
    sideLayout->addWidget(new AppVersionLabel(true, side));

    auto *form = new QWidget(this);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(48, 24, 24, 24);
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(new AppExitButton(form));
    formLayout->addLayout(top);
    formLayout->addStretch();
    auto *heading = new QLabel(QStringLiteral("Sign In"), form);
    heading->setObjectName(QStringLiteral("signInHeading"));
    heading->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: bold;"));
    formLayout->addWidget(heading, 0, Qt::AlignHCenter);
    formLayout->addStretch();

    row->addWidget(side, 4);
    row->addWidget(form, 5);
}

}  // namespace veltra
