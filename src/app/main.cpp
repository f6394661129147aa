#include "main.h"

#include "app.h"
#include "core/config/app_config.h"
#include "core/config/app_env.h"
#include "core/database/local_database.h"
#include "core/database/wall_clock_zone.h"
#include "core/di/injection_container.h"
#include "core/logging.h"
#include "core/services/api_request.h"
#include "core/services/desktop_window_service.h"
#include "core/services/velopack_startup_service.h"
#include "features/auth/model/auth_repository.h"
#include "platform/env_file.h"
#include "platform/network_proxy.h"
#include "platform/plugin_registry.h"

#include <QCryptographicHash>
#include <QDir>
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

StartupFailure::Kind failureKind(DatabaseOpenError::Stage stage) {
    using Stage = DatabaseOpenError::Stage;
    switch (stage) {
    case Stage::directory: return StartupFailure::Kind::dataFolder;
    case Stage::create: return StartupFailure::Kind::databaseCreate;
    case Stage::upgrade: return StartupFailure::Kind::databaseUpgrade;
    case Stage::open: break;
    }
    return StartupFailure::Kind::databaseOpen;
}

}  // namespace

QString StartupFailure::sentence() const {
    switch (kind_) {
    case Kind::settingsMissing: return QStringLiteral("The settings file of this program is missing.");
    case Kind::settingsEmpty: return QStringLiteral("The settings file of this program is empty.");
    case Kind::insecureServerAddress:
        return QStringLiteral("The school server address in the settings file is not secure.");
    case Kind::unknownTimeZone: return QStringLiteral("The school time zone in the settings file is not known.");
    case Kind::dataFolder: return QStringLiteral("The folder for the local exam data cannot be written to.");
    case Kind::databaseCreate: return QStringLiteral("The local exam database could not be created.");
    case Kind::databaseOpen: return QStringLiteral("The local exam database could not be opened.");
    case Kind::databaseUpgrade: return QStringLiteral("The local exam database could not be upgraded.");
    case Kind::window: return QStringLiteral("The exam window could not be shown.");
    case Kind::alreadyRunning: return QStringLiteral("This program is already running but does not respond.");
    case Kind::other: break;
    }
    return QStringLiteral("This program could not start.");
}

QString clientInstanceName() {
    // Asked before start-up selects the database factory, which only a home-less user needs.
    QString data;
    try {
        data = LocalDatabase::platformDataDirectory();
    } catch (const std::logic_error &) {
        data = QDir::currentPath();
    }
    data = QDir::cleanPath(QDir(data).absolutePath());
    return QStringLiteral("veltra-exam-") +
           QString::fromLatin1(QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString environmentFilePath() { return AppConfig::assetPath(AppEnvironmentConfig::fileName()); }

QCoro::Task<> main(QStringList args) {
    // The toolkit is up: the host created the application object and the window. Every awaited
    // task is bound to a name first (g++ 12 destroys a temporary of a co_await expression twice
    // when the task throws). A failure ends start-up; the steps that can fail say which kind.
    using Kind = StartupFailure::Kind;
    platform::useEnvironmentProxiesFirst();
    const QString environmentPath = environmentFilePath();
    auto &environment = platform::EnvStore::instance();
    try {
        environment.load(environmentPath);
    } catch (const platform::EnvFileNotFoundError &e) {
        throw StartupFailure(Kind::settingsMissing, e.what(), environmentPath);
    } catch (const platform::EnvFileEmptyError &e) {
        throw StartupFailure(Kind::settingsEmpty, e.what(), environmentPath);
    }
    for (const auto &problem : environment.problems())
        qCWarning(log::config, "%s line %d: %s", qPrintable(AppEnvironmentConfig::fileName()), problem.line,
                  qPrintable(problem.reason));
    // Ends the process here when it was started only to run an installer hook.
    auto updateHooks = VelopackStartupService::configure(args);
    co_await std::move(updateHooks);
    // A server address that would carry the access key and the answers readable stops start-up.
    try {
        api::requireSecureBaseUrl();
    } catch (const std::runtime_error &e) {
        throw StartupFailure(Kind::insecureServerAddress, e.what(), environmentPath);
    }
    // Reading the schedule in another zone than the school's would open exams at the wrong hour.
    try {
        WallClockZone::requireKnown();
    } catch (const std::runtime_error &e) {
        throw StartupFailure(Kind::unknownTimeZone, e.what(), environmentPath);
    }
    LocalDatabase::configureDatabaseFactory();
    auto registering = init();
    co_await std::move(registering);
    // The first screen is never shown before the database is open (created or upgraded).
    try {
        auto opening = sl.get<LocalDatabase>()->database();
        co_await std::move(opening);
    } catch (const DatabaseOpenError &e) {
        throw StartupFailure(failureKind(e.stage()), e.what(), e.path());
    }
    // Remembered passwords that an earlier run could not take out of the credential store.
    auto removals = removePendingCredentialItems(sl.get<AuthRepository>());
    try {
        auto showing = DesktopWindowService::configure();
        co_await std::move(showing);
    } catch (const std::runtime_error &e) {
        throw StartupFailure(Kind::window, e.what());
    }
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
