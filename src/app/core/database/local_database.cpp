#include "core/database/local_database.h"

#include "core/config/app_config.h"
#include "core/database/app_database_schema.h"
#include "core/database/local_timestamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace veltra {

namespace {
void ensureDirectory(const QString &path) {
    if (!QDir().mkpath(path)) throw std::runtime_error("cannot create directory " + path.toStdString());
}

void copyFile(const QString &from, const QString &to) {
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString() + " to " + to.toStdString());
}
}  // namespace

std::shared_ptr<LocalDatabase> LocalDatabase::instance() {
    static auto db = std::make_shared<LocalDatabase>();
    return db;
}

void LocalDatabase::configureDatabaseFactory() {
    platform::sqlite::DatabaseFactory::setDefault(std::make_shared<platform::sqlite::NativeDatabaseFactory>());
}

QString LocalDatabase::platformDataDirectory() {
#if defined(Q_OS_MACOS)
    const QString home = qEnvironmentVariable("HOME");
    if (!home.trimmed().isEmpty())
        return QDir(home).filePath(QStringLiteral("Library/Application Support"));
#elif defined(Q_OS_WIN)
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.trimmed().isEmpty()) return appData;
#else
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.trimmed().isEmpty()) return xdg;
    const QString home = qEnvironmentVariable("HOME");
    if (!home.trimmed().isEmpty()) return QDir(home).filePath(QStringLiteral(".local/share"));
#endif
    return platform::sqlite::DatabaseFactory::defaultFactory().defaultDatabasesPath();
}

QString LocalDatabase::resolveDirectoryPath() {
    QString dir = platformDataDirectory();
    const QString name = AppConfig::databaseDirectoryName().trimmed();
    if (!name.isEmpty()) {
        static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
        for (const QString &piece : name.split(separators)) {
            if (piece.trimmed().isEmpty()) continue;
            dir = QDir(dir).filePath(piece);
        }
    }
    ensureDirectory(dir);
    return dir;
}

QString LocalDatabase::resolveDatabasePath() {
    QString name = AppConfig::databaseName().trimmed();
    if (name.isEmpty()) name = QStringLiteral("runtime_state.bin");
    return QDir(resolveDirectoryPath()).filePath(name);
}

void LocalDatabase::copyLegacyDatabaseIfNeeded(const QString &path) {
    if (QFileInfo::exists(path)) return;
    const QString legacyName = AppConfig::legacyDatabaseName().trimmed();
    if (legacyName.isEmpty()) return;
    const QString legacyPath =
        QDir(platform::sqlite::DatabaseFactory::defaultFactory().defaultDatabasesPath()).filePath(legacyName);
    if (QDir::cleanPath(QFileInfo(legacyPath).absoluteFilePath()) == QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
        return;
    if (!QFileInfo::exists(legacyPath)) return;
    ensureDirectory(QFileInfo(path).absolutePath());
    copyFile(legacyPath, path);
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString from = legacyPath + QLatin1String(suffix);
        const QString to = path + QLatin1String(suffix);
        if (QFileInfo::exists(from) && !QFileInfo::exists(to)) copyFile(from, to);
    }
}

QCoro::Task<QString> LocalDatabase::databasePath() {
    auto work = platform::sqlite::Worker::run([] { return resolveDatabasePath(); });
    co_return co_await std::move(work);
}

QCoro::Task<QString> LocalDatabase::databaseDirectoryPath() {
    auto work = platform::sqlite::Worker::run([] { return resolveDirectoryPath(); });
    co_return co_await std::move(work);
}

QCoro::Task<std::shared_ptr<LocalDatabase::Database>> LocalDatabase::database() {
    // A copy, never the member itself: QCoro's return_value(U&&) moves from an lvalue, which
    // would empty database_ and reopen the file at every call.
    if (database_) co_return std::shared_ptr<Database>(database_);
    auto &factory = platform::sqlite::DatabaseFactory::defaultFactory();
    // Path, carry-over and version are worked out on the worker too, so concurrent first
    // accesses are serialised there and share the one connection.
    auto resolving = platform::sqlite::Worker::run([] {
        const QString p = resolveDatabasePath();
        copyLegacyDatabaseIfNeeded(p);
        return std::make_pair(p, AppConfig::databaseVersion());
    });
    const auto [path, version] = co_await std::move(resolving);
    platform::sqlite::OpenOptions options;
    options.version = version;
    options.onConfigure = [](Connection &c) { c.executeScript(QStringLiteral("PRAGMA foreign_keys = ON")); };
    options.onCreate = [](Connection &c, int) {
        AppDatabaseSchema::createAll(c);
        AppDatabaseSchema::migrate(c);
    };
    options.onUpgrade = [](Connection &c, int oldVersion, int newVersion) {
        AppDatabaseSchema::createAll(c);
        AppDatabaseSchema::migrate(c);
        c.execute(QStringLiteral("INSERT OR REPLACE INTO ") + tables::appMetadata +
                      QStringLiteral(" (key, value, updated_at) VALUES (?, ?, ?)"),
                  {QStringLiteral("last_database_upgrade"), QStringLiteral("%1->%2").arg(oldVersion).arg(newVersion),
                   localTimestampNow()});
    };
    auto opening = factory.openDatabase(path, std::move(options));
    auto db = co_await std::move(opening);
    if (!database_) database_ = std::move(db);
    co_return std::shared_ptr<Database>(database_);
}

}  // namespace veltra
