#include "core/services/sync_rows.h"

#include <algorithm>
#include <cstring>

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

}  // namespace veltra
