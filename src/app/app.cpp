#include "app.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "features/auth/view/login_screen.h"
#include "platform/navigator.h"

#include <QApplication>
#include <QLocale>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace veltra {

VeltraExamApp::VeltraExamApp(QWidget *parent) : QWidget(parent), navigator_(new platform::Navigator(this)) {
    setObjectName(QStringLiteral("veltraExamApp"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        app->setApplicationDisplayName(AppConfig::appName());
        AppTheme::light().apply(*app);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator_);
    // Built in place: a page moved into the window afterwards is styled a second time.
    auto *home = new LoginScreen(navigator_);
    navigator_->setHome(home);
    // The start-up benchmark measures the time to the first drawn sign-in page.
    if (qEnvironmentVariableIsSet("VELTRA_EXIT_ON_FIRST_FRAME")) home->installEventFilter(this);
}

bool VeltraExamApp::eventFilter(QObject *watched, QEvent *event) {
    // A filter runs before the widget handles the event, so quitting is left to a zero timer,
    // which fires after this paint event has been delivered.
    if (event->type() == QEvent::Paint && qobject_cast<LoginScreen *>(watched))
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return QWidget::eventFilter(watched, event);
}

}  // namespace veltra
