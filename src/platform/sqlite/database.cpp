#include "platform/sqlite/database.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>
#include <sqlite3.h>

namespace veltra::platform::sqlite {

QThreadPool &Worker::pool() {
    static QThreadPool *p = [] {
        auto *pool = new QThreadPool;
        // One thread means queued work runs one piece at a time, in order.
        pool->setMaxThreadCount(1);
        // The worker must never expire: SQLite connections are used from it alone.
        pool->setExpiryTimeout(-1);
        return pool;
    }();
    return *p;
}

bool Worker::finish(std::chrono::milliseconds limit) { return pool().waitForDone(int(limit.count())); }

namespace {
std::mutex factoryMutex;
std::shared_ptr<DatabaseFactory> currentFactory;

// One shared connection per path, as long as someone holds it.
std::map<QString, std::weak_ptr<Connection>> &openConnections() {
    static std::map<QString, std::weak_ptr<Connection>> m;
    return m;
}
}  // namespace

void DatabaseFactory::setDefault(std::shared_ptr<DatabaseFactory> factory) {
    std::lock_guard lock(factoryMutex);
    currentFactory = std::move(factory);
}

DatabaseFactory &DatabaseFactory::defaultFactory() {
    std::lock_guard lock(factoryMutex);
    if (!currentFactory) throw std::logic_error("no database factory selected");
    // The lock ends with this call, so the reference stays valid only while this factory remains
    // the selected one.
    return *currentFactory;
}

QString NativeDatabaseFactory::defaultDatabasesPath() const {
    return QDir::current().absoluteFilePath(QStringLiteral("databases"));
}

std::shared_ptr<Connection> NativeDatabaseFactory::openOnWorker(const QString &path,
                                                                const OpenOptions &options) {
    if (options.version == 0) throw std::invalid_argument("database version 0 is not allowed");
    const QString key = QFileInfo(path).absoluteFilePath();
    if (auto existing = openConnections()[key].lock()) return existing;

    sqlite3 *raw = nullptr;
    // Only the one worker thread ever touches the connection, so SQLite's own locking of it
    // would guard nothing; it cost a sixth of a bulk write.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        sqlite3_close_v2(raw);
        throw SqliteError(rc, QStringLiteral("cannot open database %1: %2").arg(path, msg));
    }
    sqlite3_busy_timeout(raw, 5000);
    auto connection = std::make_shared<Connection>(raw, path);

    if (options.onConfigure) options.onConfigure(*connection);
    const int stored = connection->userVersion();  // also proves the file is SQLite
    if (stored != options.version) {
        auto steps = [&](Connection &c) {
            if (stored == 0) {
                if (options.onCreate) options.onCreate(c, options.version);
            } else if (stored < options.version) {
                if (options.onUpgrade) options.onUpgrade(c, stored, options.version);
            } else if (options.onDowngrade) {
                options.onDowngrade(c, stored, options.version);
            }
            c.setUserVersion(options.version);
        };
        Database::runInTransaction(*connection, QStringLiteral("BEGIN EXCLUSIVE"), steps);
    }
    if (options.onOpen) options.onOpen(*connection);
    openConnections()[key] = connection;
    return connection;
}

QCoro::Task<std::shared_ptr<Database>> NativeDatabaseFactory::openDatabase(QString path,
                                                                          OpenOptions options) {
    auto opening = Worker::run([path, options = std::move(options)] { return openOnWorker(path, options); });
    auto connection = co_await std::move(opening);
    co_return std::make_shared<Database>(std::move(connection));
}

}  // namespace veltra::platform::sqlite
