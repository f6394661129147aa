#include "main.h"

#include "app.h"
#include "core/config/app_config.h"
#include "core/config/app_env.h"
#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "core/logging.h"
#include "core/services/api_request.h"
#include "core/services/desktop_window_service.h"
#include "core/services/velopack_startup_service.h"
#include "features/auth/model/auth_repository.h"
#include "platform/env_file.h"
#include "platform/plugin_registry.h"

#include <QLayout>
#include <QVBoxLayout>

namespace veltra {

namespace {

// Not awaited by start-up: a locked credential store must not hold up the first screen.
QCoro::Task<> removePendingCredentialItems(std::shared_ptr<AuthRepository> repository) {
    try {
        auto removing = repository->removePendingItems();
        co_await std::move(removing);
    } catch (const std::exception &e) {
        qCWarning(log::auth, "pending credential removals not done: %s", e.what());
    }
}

}  // namespace

QString environmentFilePath() { return AppConfig::assetPath(AppEnvironmentConfig::fileName()); }

QCoro::Task<> main(QStringList args) {
    // The toolkit is up: the host created the application object and the window. Every awaited
    // task is bound to a name first (g++ 12 destroys a temporary of a co_await expression twice
    // when the task throws), and any failure ends start-up with its message.
    auto &environment = platform::EnvStore::instance();
    environment.load(environmentFilePath());
    for (const auto &problem : environment.problems())
        qCWarning(log::config, "%s line %d: %s", qPrintable(AppEnvironmentConfig::fileName()), problem.line,
                  qPrintable(problem.reason));
    // Ends the process here when it was started only to run an installer hook.
    auto updateHooks = VelopackStartupService::configure(args);
    co_await std::move(updateHooks);
    // A server address that would carry the access key and the answers readable stops start-up.
    api::requireSecureBaseUrl();
    LocalDatabase::configureDatabaseFactory();
    auto registering = init();
    co_await std::move(registering);
    // The first screen is never shown before the database is open (created or upgraded).
    const auto localDatabase = sl.get<LocalDatabase>();
    auto opening = localDatabase->database();
    co_await std::move(opening);
    // Remembered passwords that an earlier run could not take out of the credential store.
    auto removals = removePendingCredentialItems(sl.get<AuthRepository>());
    auto showing = DesktopWindowService::configure();
    co_await std::move(showing);
    // Mount the root object, whose home is the sign-in screen, in the host's content view.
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
