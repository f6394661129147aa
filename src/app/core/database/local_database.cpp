#include "core/database/local_database.h"

#include "core/config/app_config.h"
#include "core/database/app_database_schema.h"
#include "core/database/local_timestamp.h"
#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace veltra {

namespace {

constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerOnlyDirectory = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::WriteOther | QFile::ExeOther;
const char *const kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// The file holds every account's password hash and unsent answers: the directories this client
// creates are for its user alone. Directories that exist already are left as they are.
void ensureDirectory(const QString &path) {
    QStringList missing;
    for (QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p) break;
        p = parent;
    }
    for (const QString &dir : missing)
        if (!QDir().mkdir(dir, kOwnerOnlyDirectory) && !QFileInfo(dir).isDir())
            throw std::runtime_error("cannot create directory " + dir.toStdString());
    if (!QFileInfo(path).isDir()) throw std::runtime_error("cannot create directory " + path.toStdString());
}

void removeIfPresent(const QString &path) {
    if (QFileInfo::exists(path)) QFile::remove(path);
}

// Copies to a name of its own, readable by the owner only, replacing what an interrupted
// earlier attempt left there.
void copyPrivately(const QString &from, const QString &to) {
    removeIfPresent(to);
    if (!QFile::copy(from, to) || !QFile::setPermissions(to, kOwnerOnlyFile))
        throw std::runtime_error("cannot copy " + from.toStdString() + " to " + to.toStdString());
}

void moveIntoPlace(const QString &from, const QString &to) {
    if (!QFile::rename(from, to))
        throw std::runtime_error("cannot move " + from.toStdString() + " to " + to.toStdString());
}

// Why a file, or the folder it is in, could hold what another user of the machine put there:
// it belongs to someone else, or someone else can write to it. None when it is this user's alone.
std::optional<QString> notOwnedAlone(const QString &path, const QString &what) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("its %1 cannot be examined: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
    if (st.st_uid != ::geteuid())
        return QStringLiteral("its %1 belongs to another user (uid %2)").arg(what).arg(st.st_uid);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("other users can write to its %1").arg(what);
    return std::nullopt;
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
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.trimmed().isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    const QString home = qEnvironmentVariable("HOME");
    if (!home.trimmed().isEmpty()) return QDir(home).filePath(QStringLiteral(".local/share"));
#endif
    return platform::sqlite::DatabaseFactory::defaultFactory().defaultDatabasesPath();
}

QString LocalDatabase::directoryPath() {
    QString dir = platformDataDirectory();
    const QString name = AppConfig::databaseDirectoryName().trimmed();
    if (!name.isEmpty()) {
        // Either "/" or "\" separates two parts.
        for (const QString &piece : QString(name).replace(u'\\', u'/').split(u'/')) {
            if (piece.trimmed().isEmpty()) continue;
            dir = QDir(dir).filePath(piece);
        }
    }
    return dir;
}

QString LocalDatabase::databaseFileName() {
    const QString name = AppConfig::databaseName().trimmed();
    return name.isEmpty() ? QStringLiteral("runtime_state.bin") : name;
}

QString LocalDatabase::resolveDirectoryPath() {
    const QString dir = directoryPath();
    ensureDirectory(dir);
    return dir;
}

QString LocalDatabase::resolveDatabasePath() { return QDir(resolveDirectoryPath()).filePath(databaseFileName()); }

void LocalDatabase::copyLegacyDatabaseIfNeeded(const QString &path) {
    if (QFileInfo::exists(path)) return;
    const QString legacyName = AppConfig::legacyDatabaseName().trimmed();
    if (legacyName.isEmpty()) return;
    const QString legacyPath =
        QDir(platform::sqlite::DatabaseFactory::defaultFactory().defaultDatabasesPath()).filePath(legacyName);
    if (QDir::cleanPath(QFileInfo(legacyPath).absoluteFilePath()) == QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
        return;
    if (!QFileInfo::exists(legacyPath)) return;
    // The folder lies below the working directory, which may be shared (/tmp): a file planted
    // there by another user would become this student's database, triggers and all.
    std::optional<QString> unsafe = notOwnedAlone(QFileInfo(legacyPath).absolutePath(), QStringLiteral("folder"));
    if (!unsafe) unsafe = notOwnedAlone(legacyPath, QStringLiteral("file"));
    for (const char *suffix : kCompanionSuffixes) {
        const QString companion = legacyPath + QLatin1String(suffix);
        if (!unsafe && QFileInfo::exists(companion))
            unsafe = notOwnedAlone(companion, QLatin1String(suffix) + QStringLiteral(" file"));
    }
    if (unsafe) {
        qCWarning(log::database).noquote()
            << QStringLiteral("The database file of an earlier version at %1 is not carried over: %2").arg(legacyPath, *unsafe);
        return;
    }
    ensureDirectory(QFileInfo(path).absolutePath());
    // All or nothing: the companions go first under temporary names and the main file is put in
    // place last. A carry-over that fails half-way leaves no main file, so the next opening
    // copies everything again instead of opening the main file without its journal.
    const QString partial = QStringLiteral(".partial");
    std::vector<std::pair<QString, QString>> moves;
    try {
        for (const char *suffix : kCompanionSuffixes) {
            const QString from = legacyPath + QLatin1String(suffix);
            const QString to = path + QLatin1String(suffix);
            if (!QFileInfo::exists(from) || QFileInfo::exists(to)) continue;
            copyPrivately(from, to + partial);
            moves.emplace_back(to + partial, to);
        }
        copyPrivately(legacyPath, path + partial);
        moves.emplace_back(path + partial, path);
        for (const auto &[from, to] : moves) moveIntoPlace(from, to);
    } catch (...) {
        for (const auto &move : moves) removeIfPresent(move.first);
        removeIfPresent(path + partial);
        throw;
    }
}

void LocalDatabase::restrictDatabaseFiles(const QString &path) {
    // SQLite gives its journal files the mode of the main file, so a main file created here for
    // the owner alone keeps them private too. Earlier versions left 0644 files: tighten those.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile) && !QFileInfo::exists(path))
            throw std::runtime_error("cannot create database file " + path.toStdString());
    }
    QStringList files{path};
    for (const char *suffix : kCompanionSuffixes) files << path + QLatin1String(suffix);
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile()) continue;
        if (!(QFile::permissions(file) & kOthers)) continue;
        if (!QFile::setPermissions(file, kOwnerOnlyFile))
            throw std::runtime_error("cannot restrict the permissions of " + file.toStdString());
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

namespace {

// How far an opening got, for the error when it fails. Written on the worker, read after the
// awaited steps have completed.
struct OpeningProgress {
    DatabaseOpenError::Stage stage = DatabaseOpenError::Stage::directory;
    QString path;
};

// SQLite opens a file it cannot write read-only without a word, and its journal needs the folder:
// either would fail only at the first answer saved.
void requireWritable(const QString &path, const char *what) {
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        throw std::runtime_error(std::string(what) + " is not writable for this user: " + std::strerror(errno));
}

}  // namespace

QCoro::Task<std::shared_ptr<LocalDatabase::Database>> LocalDatabase::database() {
    // A copy, never the member itself: QCoro's return_value(U&&) moves from an lvalue, which
    // would empty database_ and reopen the file at every call.
    if (database_) co_return std::shared_ptr<Database>(database_);
    using Stage = DatabaseOpenError::Stage;
    auto progress = std::make_shared<OpeningProgress>();
    try {
        auto &factory = platform::sqlite::DatabaseFactory::defaultFactory();
        // Path, carry-over and version are worked out on the worker too, so concurrent first
        // accesses are serialised there and share the one connection.
        auto resolving = platform::sqlite::Worker::run([progress] {
            progress->path = directoryPath();
            const QString p = resolveDatabasePath();
            requireWritable(progress->path, "the folder");
            progress->path = p;
            progress->stage = QFileInfo(p).size() > 0 ? Stage::open : Stage::create;
            copyLegacyDatabaseIfNeeded(p);
            restrictDatabaseFiles(p);
            requireWritable(p, "the file");
            return std::make_pair(p, AppConfig::databaseVersion());
        });
        const auto [path, version] = co_await std::move(resolving);
        platform::sqlite::OpenOptions options;
        options.version = version;
        options.onConfigure = [](Connection &c) { c.executeScript(QStringLiteral("PRAGMA foreign_keys = ON")); };
        options.onCreate = [progress](Connection &c, int) {
            progress->stage = Stage::create;
            AppDatabaseSchema::createAll(c);
            AppDatabaseSchema::migrate(c);
        };
        options.onUpgrade = [progress](Connection &c, int oldVersion, int newVersion) {
            progress->stage = Stage::upgrade;
            AppDatabaseSchema::createAll(c);
            AppDatabaseSchema::migrate(c);
            c.execute(QStringLiteral("INSERT OR REPLACE INTO ") + tables::appMetadata +
                          QStringLiteral(" (key, value, updated_at) VALUES (?, ?, ?)"),
                      {QStringLiteral("last_database_upgrade"), QStringLiteral("%1->%2").arg(oldVersion).arg(newVersion),
                       localTimestampNow()});
        };
        options.onOpen = [](Connection &c) {
            // The common case, every later start: nothing to add, no write transaction.
            if (AppDatabaseSchema::hasAdditions(c)) return;
            auto additions = [](Connection &t) { AppDatabaseSchema::createAdditions(t); };
            Database::runInTransaction(c, QStringLiteral("BEGIN IMMEDIATE"), additions);
        };
        auto opening = factory.openDatabase(path, std::move(options));
        auto db = co_await std::move(opening);
        if (!database_) database_ = std::move(db);
    } catch (const std::exception &e) {
        throw DatabaseOpenError(progress->stage, progress->path, e.what());
    }
    co_return std::shared_ptr<Database>(database_);
}

}  // namespace veltra
