/*
 * Turns the JSON body of a sync response into compact rows ready for the database. readSyncRecords
 * hands the body to RecordReader, which receives parse events, tracks the nesting on a stack and
 * collects one record at a time in a value slot per column. When a record closes, its values are
 * appended to SyncRows as tagged bytes, while exam passwords go to PasswordHashes and leave only
 * an index in the row. Rows and hashes therefore belong together. Faults in the structure are
 * remembered and thrown by take after parsing.
 */
#include "core/services/sync_rows.h"

#include "core/database/app_database_schema.h"
#include "core/database/reading_rules.h"
#include "core/logging.h"
#include "core/services/database_sync_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace veltra {

// Catches keys whose hashing was skipped or never started; wiping an already emptied key does
// nothing.
PasswordHashes::~PasswordHashes() {
    for (auto &e : entries) wipe(e.key);
}

void PasswordHashes::wipe(QString &text) {
    // explicit_bzero is not optimised away as a plain memset could be. The size is in bytes, two
    // per QChar, so 8 characters clear 16. data() detaches first, so a text shared with another
    // QString clears only its own copy.
    if (!text.isEmpty()) explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

// ---- compact rows ----

namespace {
template <typename T>
void put(std::string &out, T value) {
    // Raw bytes in the machine's own order, meant to be read back by get in the same process.
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}
template <typename T>
const char *get(const char *p, T &value) {
    // Copied and not cast, because a value follows a one-byte kind and need not be aligned.
    std::memcpy(&value, p, sizeof value);
    return p + sizeof value;
}
}  // namespace

// Each cell is a kind byte and then its payload: null takes 1 byte, an integer 9, and the text abc
// 1 + 4 + 3 = 8. Nothing separates rows, so each row needs exactly one cell per column.
void SyncRows::addNull() { row_.push_back(char(Kind::null)); }

void SyncRows::addInteger(qint64 value) {
    row_.push_back(char(Kind::integer));
    put(row_, value);
}

void SyncRows::addReal(double value) {
    row_.push_back(char(Kind::real));
    put(row_, value);
}

void SyncRows::addText(std::string_view utf8) {
    row_.push_back(char(Kind::text));
    put(row_, quint32(utf8.size()));
    row_.append(utf8);
}

// Stores the position, not the hash, which is still to be computed when the row is built.
void SyncRows::addPasswordHash(size_t entry) {
    row_.push_back(char(Kind::passwordHash));
    put(row_, quint32(entry));
}

void SyncRows::endRow(qint64 id) {
    // A row is never split over two blocks, and appending stays within the reserved capacity, so a
    // block is not reallocated. A row longer than kBlockBytes gets a block reserved for its own
    // size.
    if (blocks_.empty() || blocks_.back().size() + row_.size() > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockBytes, row_.size()));
    }
    blocks_.back().append(row_);
    row_.clear();
    ids_.push_back(id);
}

void SyncRows::clear() {
    row_.clear();
    blocks_.clear();
    ids_.clear();
}

// Returns the position after the cell, where the next one starts. A text cell is a view into the
// stored bytes and is valid only until the rows are cleared or destroyed.
const char *SyncRows::readCell(const char *p, Cell &cell) const {
    cell.kind = Kind(*p++);
    switch (cell.kind) {
    case Kind::null:
        return p;
    case Kind::integer:
        return get(p, cell.integer);
    case Kind::real:
        return get(p, cell.real);
    case Kind::text: {
        quint32 size = 0;
        p = get(p, size);
        cell.text = std::string_view(p, size);
        return p + size;
    }
    case Kind::passwordHash: {
        quint32 entry = 0;
        p = get(p, entry);
        cell.integer = entry;
        return p;
    }
    }
    return p;
}

// ---- reading a body ----

namespace {

using Json = nlohmann::ordered_json;

const char *const kPasswordColumns[] = {"exam_password", "reopen_password", "extension_password"};

// One column's value within the record being read.
struct Value {
    enum class Kind { absent, null, boolean, integer, real, text };

    static Value of(Kind kind, qint64 integer = 0, double real = 0) {
        Value v;
        v.kind = kind;
        v.integer = integer;
        v.real = real;
        return v;
    }

    Kind kind = Kind::absent;
    qint64 integer = 0;
    double real = 0;
    std::string text;  // texts, and the JSON text of arrays and objects
};

// Follows the parse events of one body. Structural faults are noted and reported after the
// whole body parsed, so that invalid JSON is reported as such wherever the first fault lies.
class RecordReader {
public:
    RecordReader(const DatabaseSyncTable &table, PasswordHashes *hashes)
        : table_(table), hashes_(hashes), rows_(int(table.columns.size())), values_(table.columns.size()) {
        for (int i = 0; i < int(table.columns.size()); ++i) columnIndex_.emplace(table.columns.at(i).toStdString(), i);
        // A table without one of these columns gets -1, which matches no real column. With null
        // hashes the list stays empty, so addPassword, which needs hashes_, is not called.
        if (hashes_)
            for (const char *name : kPasswordColumns)
                passwordColumn_.push_back(int(table.columns.indexOf(QString::fromLatin1(name))));
    }

    SyncRows take(QByteArrayView body) {
        // The handlers return true even on a fault; only parse_error returns false. That lets the
        // parser reach the end, so the checks below can put bad JSON first, then the shape, the
        // rows and the ids.
        const bool parsed = Json::sax_parse(body.begin(), body.end(), this);
        if (!parsed || syntaxError_) {
            throw DatabaseSyncException(
                QStringLiteral("Invalid JSON in sync response: parse error at byte %1").arg(qulonglong(errorByte_)));
        }
        if (!shapeValid_) throw DatabaseSyncException(QStringLiteral("Invalid sync response for ") + table_.tableName);
        if (rowError_) throw DatabaseSyncException(QStringLiteral("Invalid row in sync response for ") + table_.tableName);
        if (idError_) throw DatabaseSyncException(*idError_);
        return std::move(rows_);
    }

    // nlohmann's SAX interface.
    bool null() { return scalar(Value::of(Value::Kind::null)); }
    bool boolean(bool v) { return scalar(Value::of(Value::Kind::boolean, v ? 1 : 0)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Value::of(Value::Kind::integer, v)); }
    bool number_unsigned(Json::number_unsigned_t v) {
        // Non-negative whole numbers arrive here. 9223372036854775807 still fits a qint64;
        // 9223372036854775808 does not and becomes a real.
        if (v <= Json::number_unsigned_t(std::numeric_limits<qint64>::max()))
            return scalar(Value::of(Value::Kind::integer, qint64(v)));
        Value big = Value::of(Value::Kind::real, 0, double(v));
        big.text = Json(v).dump();  // the exact digits, should a password be such a number
        return scalar(std::move(big));
    }
    bool number_float(Json::number_float_t v, const Json::string_t &) {
        return scalar(Value::of(Value::Kind::real, 0, v));
    }
    bool string(Json::string_t &v) {
        Value text = Value::of(Value::Kind::text);
        text.text = std::move(v);
        return scalar(std::move(text));
    }
    bool binary(Json::binary_t &) { return scalar(Value::of(Value::Kind::null)); }  // JSON text has none
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t &k) {
        switch (stack_.empty() ? Frame::skip : stack_.back()) {
        case Frame::top:
            topKey_ = k;
            break;
        case Frame::record: {
            const auto it = columnIndex_.find(k);
            // A member that is no column gets -1, and its value is then ignored, nested or not.
            column_ = it == columnIndex_.end() ? -1 : it->second;
            break;
        }
        case Frame::nested:
            nestedKey_ = k;
            break;
        default:
            break;
        }
        return true;
    }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) {
        syntaxError_ = true;
        errorByte_ = position;
        return false;
    }

private:
    // What the array or object being read is: the body object, the record list, a record, a
    // column value being rebuilt for its JSON text, or something to pass over.
    enum class Frame { top, records, record, nested, skip };

    bool open(bool array) {
        const Frame parent = stack_.empty() ? Frame::skip : stack_.back();
        if (stack_.empty()) {
            // The body may be the list itself or an object with a data list. For an object the
            // shape stays invalid until such a list is found, so {} is refused.
            shapeValid_ = array;
            stack_.push_back(array ? Frame::records : Frame::top);
        } else if (parent == Frame::top) {
            const bool data = topKey_ == "data";
            if (data) startData(array);
            stack_.push_back(data && array ? Frame::records : Frame::skip);
        } else if (parent == Frame::records) {
            if (!array) {
                // Resetting the kind is enough, since a new value replaces its whole slot.
                for (Value &v : values_) v.kind = Value::Kind::absent;
                column_ = -1;
                stack_.push_back(Frame::record);
            } else {
                rowError_ = true;
                stack_.push_back(Frame::skip);
            }
        } else if (parent == Frame::record && column_ >= 0) {
            // An array or object as a column value: kept as its JSON text.
            nested_.clear();
            nestedRoot_ = array ? Json::array() : Json::object();
            nested_.push_back(&nestedRoot_);
            stack_.push_back(Frame::nested);
        } else if (parent == Frame::nested) {
            Json *added = addNested(array ? Json::array() : Json::object());
            // These pointers stay valid because a parent gets no new element while its last child
            // is still open.
            nested_.push_back(added);
            stack_.push_back(Frame::nested);
        } else {
            stack_.push_back(Frame::skip);
        }
        return true;
    }

    bool close() {
        const Frame done = stack_.back();
        stack_.pop_back();
        if (done == Frame::record) {
            endRecord();
        } else if (done == Frame::nested) {
            nested_.pop_back();
            if (nested_.empty()) {
                Value text = Value::of(Value::Kind::text);
                // The outermost array or object has closed. A member "tags": [1, {"a": 2}] ends as
                // the text [1,{"a":2}]. column_ is unchanged, as the keys inside went to
                // nestedKey_.
                text.text = nestedRoot_.dump();
                nestedRoot_ = Json();
                values_[size_t(column_)] = std::move(text);
            }
        }
        return true;
    }

    bool scalar(Value v) {
        if (stack_.empty()) {
            shapeValid_ = false;  // a bare number, text, true, false or null
            return true;
        }
        switch (stack_.back()) {
        case Frame::top:
            // data given as a plain value, such as null, also replaces an earlier list and makes
            // the shape invalid.
            if (topKey_ == "data") startData(false);
            break;
        case Frame::records:
            rowError_ = true;
            break;
        case Frame::record:
            // A name repeated within a record overwrites the slot, so the last value counts.
            if (column_ >= 0) values_[size_t(column_)] = std::move(v);
            break;
        case Frame::nested:
            addNested(asJson(v));
            break;
        default:
            break;
        }
        return true;
    }

    // A "data" member of the body object; when the body names it twice the last one counts, as
    // it does for a document reader.
    void startData(bool isArray) {
        shapeValid_ = isArray;
        // Faults of the replaced list are forgotten along with its rows. The hash entries go too,
        // because new password cells count from 0 again.
        rowError_ = false;
        idError_.reset();
        rows_.clear();
        recordNumber_ = 0;
        if (hashes_) hashes_->entries.clear();
    }

    Json *addNested(Json value) {
        Json &parent = *nested_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // operator[] adds the key or finds it again, so a repeated key keeps its last value.
        Json &slot = parent[nestedKey_];
        slot = std::move(value);
        return &slot;
    }

    static Json asJson(const Value &v) {
        switch (v.kind) {
        case Value::Kind::boolean:
            return Json(v.integer != 0);
        case Value::Kind::integer:
            return Json(v.integer);
        case Value::Kind::real:
            // Parsing the kept digits restores the exact number, which the double may have
            // rounded.
            return v.text.empty() ? Json(v.real) : Json::parse(v.text);
        case Value::Kind::text:
            return Json(v.text);
        default:
            return Json();
        }
    }

    void endRecord() {
        ++recordNumber_;
        // Slot 0 is the id, because allColumns puts it first.
        const std::optional<qint64> id = recordId(values_.at(0));
        if (!id) {
            // Only the first bad id is reported; the record number starts at 1.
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
        // One cell is written per column, in table order, which upsertRows relies on for its
        // parameter numbers.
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
            return reading::storedAsInteger(std::string_view(v.text));
        // A boolean is refused as an id, although other columns store it as 1 or 0.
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
            text = QString::fromStdString(Json(v.integer).dump());
            break;
        case Value::Kind::real:
            text = QString::fromStdString(v.text.empty() ? Json(v.real).dump() : v.text);
            break;
        case Value::Kind::text:
            text = QString::fromStdString(v.text);
            break;
        }
        if (!v.text.empty()) explicit_bzero(v.text.data(), v.text.size());
        QString trimmed = text.trimmed();
        // trimmed may share storage with text; wipe detaches before clearing, so trimmed keeps its
        // characters.
        PasswordHashes::wipe(text);
        if (trimmed.contains(QChar(0))) {
            // bcrypt reads a password up to its first NUL, so no hash of it can be checked: the
            // password counts as not configured instead of failing every run for everyone.
            qCWarning(log::sync).noquote() << QStringLiteral("The %1 of exam %2 holds a NUL character; it is stored as "
                                                             "not configured")
                                                  .arg(column)
                                                  .arg(examId);
            // Wiping leaves trimmed empty, so the check below stores NULL.
            PasswordHashes::wipe(trimmed);
        }
        if (trimmed.isEmpty()) {
            rows_.addNull();
            return;
        }
        // The index is taken before the push and so points at the new entry: the first password
        // gets 0. Equal passwords get separate entries and so separate salts.
        rows_.addPasswordHash(hashes_->entries.size());
        hashes_->entries.push_back({std::move(trimmed), {}});
    }

    const DatabaseSyncTable &table_;
    // Not owned; may be null, and then no column is treated as a password.
    PasswordHashes *hashes_;
    SyncRows rows_;
    std::unordered_map<std::string, int> columnIndex_;
    std::vector<int> passwordColumn_;

    std::vector<Frame> stack_;
    std::string topKey_;
    int column_ = -1;
    std::vector<Value> values_;  // the record being read, by column
    qint64 recordNumber_ = 0;

    Json nestedRoot_;
    // The open arrays and objects, outermost first, as pointers into nestedRoot_.
    std::vector<Json *> nested_;
    std::string nestedKey_;

    bool shapeValid_ = false;
    bool rowError_ = false;
    std::optional<QString> idError_;
    bool syntaxError_ = false;
    size_t errorByte_ = 0;
};

}  // namespace

// hashes must be set for a table with password columns, since without it their values are stored
// like any others. The rows refer to it by index, so both must be kept until the rows are written.
SyncRows readSyncRecords(QByteArrayView body, const DatabaseSyncTable &table, PasswordHashes *hashes) {
    RecordReader reader(table, hashes);
    return reader.take(body);
}

}  // namespace veltra
