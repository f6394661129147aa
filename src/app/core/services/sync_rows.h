#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltra {

// The teacher passwords of one download, waiting for their bcrypt hashes. Hashing runs on a
// pool while later tables download; a row holds the index of its entry until it is written.
struct PasswordHashes {
    struct Entry {
        QString key;   // the trimmed password, wiped after hashing
        QString hash;  // empty until done, or when hashing failed
    };
    std::vector<Entry> entries;
    std::atomic<bool> cancelled{false};
    // Nanoseconds on the steady clock, for the timings.
    std::atomic<qint64> firstStart{std::numeric_limits<qint64>::max()};
    std::atomic<qint64> lastEnd{0};

    ~PasswordHashes();
    static void wipe(QString &text);
};

// The records of one table download in a compact form, kept from the download until the write:
// each row is its cells in column order, one after the other, each cell a kind byte and its
// value, texts in UTF-8. Rows are packed into blocks, so growing never copies what is held.
class SyncRows {
public:
    enum class Kind : char { null, integer, real, text, passwordHash };
    struct Cell {
        Kind kind = Kind::null;
        qint64 integer = 0;       // integer; for passwordHash the index of the PasswordHashes entry
        double real = 0;          // real
        std::string_view text;    // text, valid while the rows live
    };

    explicit SyncRows(int width = 0) : width_(width) {}

    int width() const { return width_; }
    size_t size() const { return ids_.size(); }
    // The id of every row, in row order, as it is written.
    const std::vector<qint64> &ids() const { return ids_; }

    // Calls visit(const std::vector<Cell> &) for every row, in order.
    template <typename Visit>
    void forEachRow(Visit &&visit) const;

    // Adding one row: the cells in column order, then endRow with its id.
    void addNull();
    void addInteger(qint64 value);
    void addReal(double value);
    void addText(std::string_view utf8);
    void addPasswordHash(size_t entry);
    void endRow(qint64 id);
    void clear();

private:
    static constexpr size_t kBlockBytes = 256 * 1024;
    const char *readCell(const char *p, Cell &cell) const;

    int width_ = 0;
    std::string row_;  // the row being added
    std::vector<std::string> blocks_;
    std::vector<qint64> ids_;
};

template <typename Visit>
void SyncRows::forEachRow(Visit &&visit) const {
    std::vector<Cell> cells(static_cast<size_t>(width_));
    for (const std::string &block : blocks_) {
        const char *p = block.data();
        const char *end = p + block.size();
        while (p < end) {
            for (Cell &cell : cells) p = readCell(p, cell);
            visit(static_cast<const std::vector<Cell> &>(cells));
        }
    }
}

}  // namespace veltra
