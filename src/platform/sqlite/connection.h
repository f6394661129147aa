#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <string_view>
#include <stdexcept>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace veltra::platform::sqlite {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const QString &message);
    int code() const { return code_; }

private:
    int code_;
};

// One result row. Column names are shared by all rows of a result.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> columns, QVariantList values)
        : columns_(std::move(columns)), values_(std::move(values)) {}

    // A missing column reads as null, like a map lookup.
    QVariant value(const QString &column) const;
    bool contains(const QString &column) const;
    const QVariant &at(int index) const { return values_.at(index); }
    int size() const { return static_cast<int>(values_.size()); }
    const QStringList &columns() const;

private:
    std::shared_ptr<const QStringList> columns_;
    QVariantList values_;
};

using Rows = std::vector<Row>;

class Statement {
public:
    Statement(sqlite3 *db, sqlite3_stmt *stmt) : db_(db), stmt_(stmt) {}
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bindAll(const QVariantList &params);
    void bind(int index, const QVariant &value);  // 1-based, as SQLite counts
    // Plain values for bulk writes, without a QVariant per cell. The text is not copied: it must
    // stay valid until the statement is stepped and reset.
    void bindNull(int index);
    void bindInteger(int index, qint64 value);
    void bindReal(int index, double value);
    void bindText(int index, std::string_view utf8);
    bool step();                                  // true while a row is ready
    Row row();
    void reset();  // also drops the bindings

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_;
    std::shared_ptr<const QStringList> columns_;
};

// The one connection. Only ever touched on the database worker thread.
class Connection {
public:
    explicit Connection(sqlite3 *db, QString path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &path() const { return path_; }

    // Runs one or more statements without parameters (schema, pragmas).
    void executeScript(const QString &sql);
    // Runs one statement with positional parameters; returns the number of changed rows.
    qint64 execute(const QString &sql, const QVariantList &params = {});
    Rows query(const QString &sql, const QVariantList &params = {});
    // Prepared statements are cached by their text: the sync writes tens of thousands of rows
    // through the same few statements.
    Statement &prepare(const QString &sql);

    qint64 lastInsertRowId() const;
    int userVersion();
    void setUserVersion(int version);
    bool inTransaction() const;

private:
    sqlite3 *db_;
    QString path_;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

}  // namespace veltra::platform::sqlite
