#include "core/services/sync_body_reader.h"

#include "core/database/reading_rules.h"
#include "core/logging.h"
#include "core/services/database_sync_service.h"
#include "core/services/json_text.h"

#include <simdjson.h>

#include <cstring>
#include <optional>
#include <unordered_map>

namespace veltra {

namespace {

namespace od = simdjson::ondemand;

const char *const kPasswordColumns[] = {"exam_password", "reopen_password", "extension_password"};

// Why reading stopped before the end of the body.
struct Fault {
    enum class Kind { json, depth, members };
    Kind kind;
    simdjson::error_code code = simdjson::SUCCESS;
};

template <typename T>
T take(simdjson::simdjson_result<T> &&result) {
    T value;
    if (const auto error = std::move(result).get(value)) throw Fault{Fault::Kind::json, error};
    return value;
}

void enter(int depth) {
    if (depth > kMaxJsonDepth) throw Fault{Fault::Kind::depth};
}

void countMember(int &members) {
    if (++members > kMaxJsonMembers) throw Fault{Fault::Kind::members};
}

struct Number {
    enum class Kind { integer, unsignedInteger, real } kind;
    qint64 integer = 0;
    quint64 unsignedInteger = 0;
    double real = 0;
};

// Works for a value and for a document whose root is a number.
template <typename V>
Number readNumber(V &v) {
    switch (take(v.get_number_type())) {
    case od::number_type::signed_integer: {
        int64_t i = 0;
        if (!v.get_int64().get(i)) return {Number::Kind::integer, i};
        break;
    }
    case od::number_type::unsigned_integer: {
        uint64_t u = 0;
        if (!v.get_uint64().get(u)) return {Number::Kind::unsignedInteger, 0, u};
        break;
    }
    case od::number_type::floating_point_number:
        break;
    }
    // A whole number beyond 64 bits is read as a real, as JSON readers do.
    return {Number::Kind::real, 0, 0, take(v.get_double())};
}

void appendNumber(std::string &out, const Number &n) {
    switch (n.kind) {
    case Number::Kind::integer: json_text::appendDecimal(out, n.integer); break;
    case Number::Kind::unsignedInteger: json_text::appendDecimal(out, n.unsignedInteger); break;
    case Number::Kind::real: json_text::appendReal(out, n.real); break;
    }
}

// One column's value within the record being read.
struct Value {
    enum class Kind { absent, null, boolean, integer, real, text };
    Kind kind = Kind::absent;
    qint64 integer = 0;
    double real = 0;
    std::string_view text;  // a text (in the parser's buffer, or in owned)
    std::string owned;      // the JSON text of an array or object; the digits of a large number
};

class BodyReader {
public:
    BodyReader(const DatabaseSyncTable &table, PasswordHashes *hashes)
        : table_(table), hashes_(hashes), rows_(int(table.columns.size())), values_(table.columns.size()),
          objects_(size_t(kMaxJsonDepth) + 1) {
        for (const QString &c : table.columns) names_.push_back(c.toStdString());
        for (int i = 0; i < int(names_.size()); ++i) columnIndex_.emplace(names_[size_t(i)], i);
        if (hashes_)
            for (const char *name : kPasswordColumns)
                passwordColumn_.push_back(int(table.columns.indexOf(QString::fromLatin1(name))));
    }

    SyncRows read(QByteArray &body) {
        const size_t size = size_t(body.size());
        body.append(QByteArray(simdjson::SIMDJSON_PADDING, '\0'));  // simdjson reads a little past the end
        try {
            od::parser parser;
            od::document doc = take(parser.iterate(body.constData(), size, size_t(body.size())));
            readRoot(doc, std::string_view(body.constData(), size));
        } catch (const Fault &f) {
            throw DatabaseSyncException(faultMessage(f));
        }
        // Structural faults are reported after the whole body was read, so that invalid JSON is
        // reported as such wherever it lies.
        if (!shapeValid_) throw DatabaseSyncException(QStringLiteral("Invalid sync response for ") + table_.tableName);
        if (rowError_) throw DatabaseSyncException(QStringLiteral("Invalid row in sync response for ") + table_.tableName);
        if (idError_) throw DatabaseSyncException(*idError_);
        return std::move(rows_);
    }

private:
    QString faultMessage(const Fault &f) const {
        switch (f.kind) {
        case Fault::Kind::depth:
            return QStringLiteral("%1 sync failed: the answer nests arrays or objects deeper than %2 levels")
                .arg(table_.tableName)
                .arg(kMaxJsonDepth);
        case Fault::Kind::members:
            return QStringLiteral("%1 sync failed: an object in the answer has more than %2 members")
                .arg(table_.tableName)
                .arg(kMaxJsonMembers);
        case Fault::Kind::json:
            break;
        }
        return QStringLiteral("Invalid JSON in sync response for %1: %2")
            .arg(table_.tableName, QString::fromLatin1(simdjson::error_message(f.code)));
    }

    void readRoot(od::document &doc, std::string_view text) {
        switch (take(doc.type())) {
        case od::json_type::array:
            shapeValid_ = true;
            enter(1);
            readRecords(take(doc.get_array()), 1);
            break;
        case od::json_type::object: {
            enter(1);
            int members = 0;
            for (auto item : take(doc.get_object())) {
                od::field field = take(std::move(item));
                countMember(members);
                const std::string_view key = take(field.unescaped_key());
                od::value v = field.value();
                if (key != "data") {
                    walk(v, 2, nullptr);
                    continue;
                }
                // When the body names "data" twice, the last one counts, as for a document reader.
                const bool isArray = take(v.type()) == od::json_type::array;
                startData(isArray);
                if (isArray) {
                    enter(2);
                    readRecords(take(v.get_array()), 2);
                } else {
                    walk(v, 2, nullptr);
                }
            }
            break;
        }
        default:
            // A bare number, text, true, false or null: valid JSON, but no table.
            shapeValid_ = false;
            if (readRootScalar(doc, text)) return;
            break;
        }
        const char *rest = nullptr;
        if (!doc.current_location().get(rest)) throw Fault{Fault::Kind::json, simdjson::TRAILING_CONTENT};
    }

    // True when the whole text was checked already.
    static bool readRootScalar(od::document &doc, std::string_view text) {
        switch (take(doc.type())) {
        case od::json_type::number: readNumber(doc); break;
        case od::json_type::string: take(doc.get_string()); break;
        case od::json_type::boolean: take(doc.get_bool()); break;
        case od::json_type::null: {
            // simdjson 3.0 refuses a document "null" followed by white space: read it here.
            const auto first = text.find_first_not_of(" \t\n\r");
            const auto last = text.find_last_not_of(" \t\n\r");
            if (first == std::string_view::npos || text.substr(first, last - first + 1) != "null")
                throw Fault{Fault::Kind::json, simdjson::N_ATOM_ERROR};
            return true;
        }
        default: break;
        }
        return false;
    }

    void startData(bool isArray) {
        shapeValid_ = isArray;
        rowError_ = false;
        idError_.reset();
        rows_.clear();
        recordNumber_ = 0;
        if (hashes_) hashes_->entries.clear();
    }

    // The records array is at `depth`.
    void readRecords(od::array records, int depth) {
        for (auto item : records) {
            od::value v = take(std::move(item));
            if (take(v.type()) == od::json_type::object) {
                enter(depth + 1);
                readRecord(take(v.get_object()), depth + 1);
            } else {
                rowError_ = true;
                walk(v, depth + 1, nullptr);
            }
        }
    }

    void readRecord(od::object record, int depth) {
        for (Value &v : values_) {
            v.kind = Value::Kind::absent;
            v.text = {};
        }
        lastColumn_ = -1;
        int members = 0;
        for (auto item : record) {
            od::field field = take(std::move(item));
            countMember(members);
            const int column = columnOf(take(field.unescaped_key()));
            od::value v = field.value();
            if (column < 0) walk(v, depth + 1, nullptr);
            else readColumn(v, depth + 1, values_[size_t(column)]);
        }
        endRecord();
    }

    int columnOf(std::string_view key) {
        // Servers send the columns in table order: the one after the last is tried first.
        const int next = lastColumn_ + 1;
        if (next < int(names_.size()) && names_[size_t(next)] == key) return lastColumn_ = next;
        const auto it = columnIndex_.find(key);
        if (it == columnIndex_.end()) return -1;
        return lastColumn_ = it->second;
    }

    // A member named twice: the last value counts.
    void readColumn(od::value v, int depth, Value &out) {
        out.text = {};
        switch (take(v.type())) {
        case od::json_type::null:
            if (!take(v.is_null())) throw Fault{Fault::Kind::json, simdjson::N_ATOM_ERROR};
            out.kind = Value::Kind::null;
            break;
        case od::json_type::boolean:
            out.kind = Value::Kind::boolean;
            out.integer = take(v.get_bool()) ? 1 : 0;
            break;
        case od::json_type::string:
            out.kind = Value::Kind::text;
            out.text = take(v.get_string());
            break;
        case od::json_type::number: {
            const Number n = readNumber(v);
            out.kind = n.kind == Number::Kind::integer ? Value::Kind::integer : Value::Kind::real;
            out.integer = n.integer;
            out.real = n.kind == Number::Kind::unsignedInteger ? double(n.unsignedInteger) : n.real;
            if (n.kind == Number::Kind::unsignedInteger) {
                // The exact digits, should a password be such a number.
                out.owned.clear();
                json_text::appendDecimal(out.owned, n.unsignedInteger);
                out.text = out.owned;
            }
            break;
        }
        case od::json_type::array:
        case od::json_type::object:
            out.owned.clear();
            walk(v, depth, &out.owned);
            out.kind = Value::Kind::text;
            out.text = out.owned;
            break;
        }
    }

    // Reads a value at `depth` that is not kept, or writes its compact JSON text to out.
    void walk(od::value v, int depth, std::string *out) {
        switch (take(v.type())) {
        case od::json_type::array: {
            enter(depth);
            if (out) out->push_back('[');
            bool first = true;
            for (auto item : take(v.get_array())) {
                od::value element = take(std::move(item));
                if (out && !std::exchange(first, false)) out->push_back(',');
                walk(element, depth + 1, out);
            }
            if (out) out->push_back(']');
            break;
        }
        case od::json_type::object:
            enter(depth);
            walkObject(take(v.get_object()), depth, out);
            break;
        case od::json_type::number: {
            const Number n = readNumber(v);
            if (out) appendNumber(*out, n);
            break;
        }
        case od::json_type::string: {
            const std::string_view text = take(v.get_string());
            if (out) json_text::appendQuoted(*out, text);
            break;
        }
        case od::json_type::boolean: {
            const bool b = take(v.get_bool());
            if (out) out->append(b ? "true" : "false");
            break;
        }
        case od::json_type::null:
            if (!take(v.is_null())) throw Fault{Fault::Kind::json, simdjson::N_ATOM_ERROR};
            if (out) out->append("null");
            break;
        }
    }

    void walkObject(od::object object, int depth, std::string *out) {
        int count = 0;
        json_text::ObjectMembers *members = out ? &objects_[size_t(depth)] : nullptr;
        if (members) members->start(*out);
        for (auto item : object) {
            od::field field = take(std::move(item));
            countMember(count);
            const std::string_view key = take(field.unescaped_key());  // in the parser, kept for the body
            if (members) members->key(*out, key);
            walk(field.value(), depth + 1, out);
            if (members) members->valueWritten(*out);
        }
        if (members) members->finish(*out);
    }

    void endRecord() {
        ++recordNumber_;
        const std::optional<qint64> id = recordId(values_.at(0));
        if (!id) {
            if (!idError_) {
                const bool missing = values_.at(0).kind == Value::Kind::absent || values_.at(0).kind == Value::Kind::null;
                idError_ = QStringLiteral("Invalid id in sync response for %1: record %2 %3")
                               .arg(table_.tableName)
                               .arg(recordNumber_)
                               .arg(missing ? QStringLiteral("has no id")
                                            : QStringLiteral("has an id that is not a whole number"));
            }
            return;  // the run fails; nothing of this record is kept
        }
        for (int c = 0; c < rows_.width(); ++c) {
            Value &v = values_[size_t(c)];
            if (c == 0) {
                rows_.addInteger(*id);
            } else if (isPasswordColumn(c)) {
                addPassword(v, *id, table_.columns.at(c));
            } else {
                switch (v.kind) {
                case Value::Kind::absent:
                case Value::Kind::null:
                    rows_.addNull();
                    break;
                case Value::Kind::boolean:
                case Value::Kind::integer:
                    rows_.addInteger(v.integer);
                    break;
                case Value::Kind::real:
                    rows_.addReal(v.real);
                    break;
                case Value::Kind::text:
                    rows_.addText(v.text);
                    break;
                }
            }
        }
        rows_.endRow(*id);
    }

    // The id as SQLite will store it; a record without one would get an id SQLite invents.
    static std::optional<qint64> recordId(const Value &v) {
        switch (v.kind) {
        case Value::Kind::integer:
            return v.integer;
        case Value::Kind::real:
            return reading::storedAsInteger(v.real);
        case Value::Kind::text:
            return reading::storedAsInteger(v.text);
        default:
            return std::nullopt;  // absent, null, true or false
        }
    }

    bool isPasswordColumn(int column) const {
        return std::find(passwordColumn_.begin(), passwordColumn_.end(), column) != passwordColumn_.end();
    }

    // A teacher password is never kept readable. It is read as text (a text as it is, true or
    // false as 1 or 0, a number as its JSON text) and trimmed; empty is NULL, anything else
    // waits for its bcrypt hash.
    void addPassword(Value &v, qint64 examId, const QString &column) {
        QString text;
        switch (v.kind) {
        case Value::Kind::absent:
        case Value::Kind::null:
            break;
        case Value::Kind::boolean:
            text = v.integer ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case Value::Kind::integer:
            text = QString::number(v.integer);
            break;
        case Value::Kind::real:
            if (v.text.empty()) {  // no exact digits: the real's JSON text
                v.owned.clear();
                json_text::appendReal(v.owned, v.real);
                v.text = v.owned;
            }
            text = QString::fromUtf8(v.text.data(), qsizetype(v.text.size()));
            break;
        case Value::Kind::text:
            text = QString::fromUtf8(v.text.data(), qsizetype(v.text.size()));
            break;
        }
        // The parser's copy; the body itself is let go right after reading.
        if (!v.text.empty()) explicit_bzero(const_cast<char *>(v.text.data()), v.text.size());
        QString trimmed = text.trimmed();
        PasswordHashes::wipe(text);
        if (trimmed.contains(QChar(0))) {
            // bcrypt reads a password up to its first NUL, so no hash of it can be checked: the
            // password counts as not configured instead of failing every run for everyone.
            qCWarning(log::sync).noquote() << QStringLiteral("The %1 of exam %2 holds a NUL character; it is stored as "
                                                             "not configured")
                                                  .arg(column)
                                                  .arg(examId);
            PasswordHashes::wipe(trimmed);
        }
        if (trimmed.isEmpty()) {
            rows_.addNull();
            return;
        }
        rows_.addPasswordHash(hashes_->entries.size());
        hashes_->entries.push_back({std::move(trimmed), {}});
    }

    const DatabaseSyncTable &table_;
    PasswordHashes *hashes_;
    SyncRows rows_;
    std::vector<std::string> names_;
    std::unordered_map<std::string_view, int> columnIndex_;
    std::vector<int> passwordColumn_;
    int lastColumn_ = -1;

    std::vector<Value> values_;  // the record being read, by column
    qint64 recordNumber_ = 0;
    std::vector<json_text::ObjectMembers> objects_;  // by depth

    bool shapeValid_ = false;
    bool rowError_ = false;
    std::optional<QString> idError_;
};

}  // namespace

SyncRows readSyncRecords(QByteArray body, const DatabaseSyncTable &table, PasswordHashes *hashes) {
    BodyReader reader(table, hashes);
    return reader.read(body);
}

}  // namespace veltra
