/*
 * Wraps the SQLite C API so that failed binds, steps and compilations surface as SqliteError and
 * results arrive as Qt values. execute and query fetch a compiled statement from the connection's
 * cache through prepare, bind the parameters, step until no row is left and reset the statement
 * for its next use. Bulk writers can take the statement from prepare and bind cells directly.
 * Connection owns the handle and the cached statements, so a Statement reference must not outlive
 * its Connection.
 */
#include "platform/sqlite/connection.h"

#include <sqlite3.h>

namespace veltra::platform::sqlite {

namespace {
[[noreturn]] void fail(sqlite3 *db, int rc, const QString &context) {
    // sqlite3_errmsg describes the latest failed call on the handle, so this has to run before
    // another call on the same handle replaces the message. Without a handle only the generic text
    // for the code is available.
    const char *msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqliteError(rc, context + QStringLiteral(": ") + QString::fromUtf8(msg));
}
}  // namespace

SqliteError::SqliteError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), code_(code) {}

QVariant Row::value(const QString &column) const {
    if (!columns_) return {};
    // indexOf finds the first match: when a join yields two columns named id, value gives the
    // first and the second is reachable only through at.
    const auto i = columns_->indexOf(column);
    return i < 0 ? QVariant() : values_.at(i);
}

bool Row::contains(const QString &column) const { return columns_ && columns_->contains(column); }

const QStringList &Row::columns() const {
    // A default-constructed Row has no column list, and the returned reference needs an object
    // that outlives the call.
    static const QStringList none;
    return columns_ ? *columns_ : none;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bindAll(const QVariantList &params) {
    // SQLite refuses to bind to a statement that has been stepped but not reset, so the reset
    // comes first. It leaves old values in place, hence the separate clearing.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    const int expected = sqlite3_bind_parameter_count(stmt_);
    // SQLite would read an unbound parameter as NULL without complaint, so a count that differs is
    // an error here, before anything is bound.
    if (expected != params.size())
        throw SqliteError(SQLITE_RANGE, QStringLiteral("expected %1 parameters, got %2")
                                            .arg(expected).arg(params.size()));
    for (int i = 0; i < params.size(); ++i) bind(i + 1, params.at(i));
}

void Statement::bind(int index, const QVariant &value) {
    int rc;
    // An empty variant has no usable type for the switch below, so it is bound as NULL first.
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt_, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            // b is gone at the end of this case while the statement still needs the bytes;
            // SQLITE_TRANSIENT makes SQLite take its own copy. The text case below relies on the
            // same.
            rc = sqlite3_bind_blob64(stmt_, index, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Strings and all types not listed above are stored in QVariant's string form.
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt_, index, t.constData(), t.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK) fail(db_, rc, QStringLiteral("bind"));
}

void Statement::bindNull(int index) {
    if (const int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) fail(db_, rc, QStringLiteral("bind"));
}

void Statement::bindInteger(int index, qint64 value) {
    if (const int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) fail(db_, rc, QStringLiteral("bind"));
}

void Statement::bindReal(int index, double value) {
    if (const int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) fail(db_, rc, QStringLiteral("bind"));
}

void Statement::bindText(int index, std::string_view utf8) {
    // A view whose data pointer is null is bound as NULL, not as empty text.
    const int rc = sqlite3_bind_text64(stmt_, index, utf8.data(), utf8.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) fail(db_, rc, QStringLiteral("bind"));
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The reset makes the cached statement usable again after the failure and keeps the step's
    // error on the handle, so fail still finds the right message.
    sqlite3_reset(stmt_);
    fail(db_, rc, QStringLiteral("step"));
}

Row Statement::row() {
    const int n = sqlite3_column_count(stmt_);
    // The names are read for the first row only; later rows, also those of later runs of this
    // cached statement, share the same list.
    if (!columns_) {
        QStringList names;
        for (int i = 0; i < n; ++i) names << QString::fromUtf8(sqlite3_column_name(stmt_, i));
        columns_ = std::make_shared<const QStringList>(std::move(names));
    }
    QVariantList values;
    values.reserve(n);
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER: values << QVariant(qlonglong(sqlite3_column_int64(stmt_, i))); break;
        case SQLITE_FLOAT: values << QVariant(sqlite3_column_double(stmt_, i)); break;
        case SQLITE_TEXT:
            values << QVariant(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i)),
                sqlite3_column_bytes(stmt_, i)));
            break;
        case SQLITE_BLOB:
            values << QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt_, i)),
                                          sqlite3_column_bytes(stmt_, i)));
            break;
        default: values << QVariant(); break;
        }
    }
    return Row(columns_, std::move(values));
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Connection::Connection(sqlite3 *db, QString path) : db_(db), path_(std::move(path)) {}

Connection::~Connection() {
    // Members are destroyed after this body, so the statements are finalized here explicitly,
    // while the handle is still open.
    cache_.clear();
    sqlite3_close_v2(db_);
}

void Connection::executeScript(const QString &sql) {
    char *err = nullptr;
    // sqlite3_exec stops at the first failing statement. What ran before it stays in effect unless
    // the script runs inside a transaction that is rolled back.
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw SqliteError(rc, msg);
    }
}

Statement &Connection::prepare(const QString &sql) {
    const std::string key = sql.toStdString();
    auto it = cache_.find(key);
    // The key is the exact text, so a difference in spacing or case compiles a second statement.
    // The caller gets the shared object, possibly with bindings from its last use.
    if (it != cache_.end()) return *it->second;
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, key.c_str(), int(key.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, QStringLiteral("prepare"));
    // The slot is created only after a successful compilation, so a failed one leaves no null
    // entry. The map holds pointers, which keeps returned references valid when it grows.
    auto &slot = cache_[key];
    slot = std::make_unique<Statement>(db_, stmt);
    return *slot;
}

qint64 Connection::execute(const QString &sql, const QVariantList &params) {
    Statement &st = prepare(sql);
    st.bindAll(params);
    // Rows are stepped over and dropped, so a statement that returns some still runs to its end.
    while (st.step()) {
    }
    st.reset();
    return sqlite3_changes64(db_);
}

Rows Connection::query(const QString &sql, const QVariantList &params) {
    Statement &st = prepare(sql);
    st.bindAll(params);
    Rows rows;
    while (st.step()) rows.push_back(st.row());
    st.reset();
    return rows;
}

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int Connection::userVersion() {
    const Rows r = query(QStringLiteral("PRAGMA user_version"));
    return r.empty() ? 0 : r.front().at(0).toInt();
}

void Connection::setUserVersion(int version) {
    // PRAGMA takes no parameters; the value is an int, never outside text.
    executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, also when an
// error made it roll back by itself.
bool Connection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace veltra::platform::sqlite
