#pragma once

#include "platform/sqlite/connection.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace veltra::platform::sqlite {

// The one background worker of the access layer. Every statement of every connection runs on
// it, so work is serialised and a transaction is never interleaved with other statements.
class Worker {
public:
    static QThreadPool &pool();

    // Waits at most `limit` for the worker to run everything given to it; false if it has not.
    // The program's end calls it before its services and statics go: work still running uses
    // them (an end during start-up's database open crashed on the freed list of connections).
    static bool finish(std::chrono::milliseconds limit);

    // Runs fn on the worker and resumes the awaiting coroutine on its own thread with the
    // result, or rethrows the original exception (not Qt's QUnhandledException wrapper).
    template <typename F>
    static auto run(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        struct Outcome {
            std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
            std::exception_ptr error;
        };
        auto future = QtConcurrent::run(&pool(), [fn = std::move(fn)]() mutable {
            auto out = std::make_shared<Outcome>();
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    out->value = true;
                } else {
                    out->value.emplace(fn());
                }
            } catch (...) {
                out->error = std::current_exception();
            }
            return out;
        });
        std::shared_ptr<Outcome> out = co_await future;
        if (out->error) std::rethrow_exception(out->error);
        if constexpr (!std::is_void_v<R>) co_return std::move(*out->value);
    }
};

// An open database: the handle the application awaits on. The connection itself is only
// touched on the worker.
class Database {
public:
    explicit Database(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

    const QString &path() const { return connection_->path(); }

    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection &>> {
        return Worker::run([c = connection_, fn = std::move(fn)]() mutable { return fn(*c); });
    }

    // BEGIN IMMEDIATE ... COMMIT around fn; any exception rolls back and reaches the caller.
    template <typename F>
    auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, Connection &>> {
        return Worker::run([c = connection_, fn = std::move(fn)]() mutable {
            return runInTransaction(*c, QStringLiteral("BEGIN IMMEDIATE"), fn);
        });
    }

    template <typename F>
    static auto runInTransaction(Connection &c, const QString &begin, F &fn) {
        c.executeScript(begin);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, Connection &>>) {
                fn(c);
                c.executeScript(QStringLiteral("COMMIT"));
            } else {
                auto result = fn(c);
                c.executeScript(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (...) {
            if (c.inTransaction()) {
                try {
                    c.executeScript(QStringLiteral("ROLLBACK"));
                } catch (...) {
                }
            }
            throw;
        }
    }

private:
    std::shared_ptr<Connection> connection_;
};

struct OpenOptions {
    int version = 0;
    std::function<void(Connection &)> onConfigure;
    std::function<void(Connection &, int version)> onCreate;
    std::function<void(Connection &, int oldVersion, int newVersion)> onUpgrade;
    std::function<void(Connection &, int oldVersion, int newVersion)> onDowngrade;
    // Runs at every opening, after the version steps.
    std::function<void(Connection &)> onOpen;
};

// Opens files; the desktop implementation calls the native SQLite library on the worker.
class DatabaseFactory {
public:
    virtual ~DatabaseFactory() = default;
    virtual QCoro::Task<std::shared_ptr<Database>> openDatabase(QString path, OpenOptions options) = 0;
    virtual QString defaultDatabasesPath() const = 0;

    static void setDefault(std::shared_ptr<DatabaseFactory> factory);
    // Throws when no factory was selected yet.
    static DatabaseFactory &defaultFactory();
};

class NativeDatabaseFactory : public DatabaseFactory {
public:
    QCoro::Task<std::shared_ptr<Database>> openDatabase(QString path, OpenOptions options) override;
    // databases/ below the working directory.
    QString defaultDatabasesPath() const override;
    // Opening is synchronous on the worker; exposed for callers already on it.
    static std::shared_ptr<Connection> openOnWorker(const QString &path, const OpenOptions &options);
};

}  // namespace veltra::platform::sqlite
