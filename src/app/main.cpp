#include "main.h"

#include "app.h"
#include "core/config/app_config.h"
#include "core/config/app_env.h"
#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "core/services/desktop_window_service.h"
#include "core/services/velopack_startup_service.h"
#include "platform/env_file.h"
#include "platform/plugin_registry.h"

#include <QLayout>
#include <QVBoxLayout>

namespace veltra {

QString environmentFilePath() { return AppConfig::assetPath(AppEnvironmentConfig::fileName()); }

QCoro::Task<> main(QStringList args) {
    // 1. The toolkit is up: the host created the application object and the window.
    // 2.
    platform::EnvStore::instance().load(environmentFilePath());
    // 3.
    co_await VelopackStartupService::configure(args);
    // 4.
    LocalDatabase::configureDatabaseFactory();
    // 5.
    co_await init();
    // 6. The first screen is never shown before the database is open.
    const auto localDatabase = sl.get<LocalDatabase>();
    co_await localDatabase->database();
    // 7.
    co_await DesktopWindowService::configure();
    // 8.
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
