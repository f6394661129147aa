#include "main.h"

#include "app.h"
#include "core/config/app_config.h"
#include "core/config/app_env.h"
#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "core/services/api_request.h"
#include "core/services/desktop_window_service.h"
#include "core/services/velopack_startup_service.h"
#include "platform/env_file.h"
#include "platform/plugin_registry.h"

#include <QLayout>
#include <QVBoxLayout>

namespace veltra {

QString environmentFilePath() { return AppConfig::assetPath(AppEnvironmentConfig::fileName()); }

QCoro::Task<> main(QStringList args) {
    // The toolkit is up: the host created the application object and the window.
    platform::EnvStore::instance().load(environmentFilePath());
    // A run started by the update framework only for an installer hook ends the process here.
    co_await VelopackStartupService::configure(args);
    // A server address that would carry the access key and the answers readable stops start-up.
    api::requireSecureBaseUrl();
    LocalDatabase::configureDatabaseFactory();
    co_await init();
    // The first screen is never shown before the database is open.
    const auto localDatabase = sl.get<LocalDatabase>();
    co_await localDatabase->database();
    co_await DesktopWindowService::configure();
    // Mount the root object, whose first screen is the sign-in screen.
    QWidget *root = platform::PluginRegistry::instance().rootView();
    auto *app = new VeltraExamApp(root);
    if (root) {
        if (!root->layout()) {
            auto *layout = new QVBoxLayout(root);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        root->layout()->addWidget(app);
    }
    app->show();
}

}  // namespace veltra
