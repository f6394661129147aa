/*
 * Pins down how loosely typed values become integers and times. Two tests compare the parsers with
 * literal results, and the third compares storedAsInteger with SQLite itself, using SqliteIdColumn
 * as the reference. The two integer rules differ on purpose in what they take: tryParseInt refuses
 * "5.0" and " 5", while storedAsInteger has to follow the column and accept such texts as "64.0"
 * and " 2 ".
 */
#include "core/database/reading_rules.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QByteArray>
#include <QTimeZone>

#include <memory>
#include <string>

using namespace veltra;
using namespace std::chrono_literals;

namespace {

// What SQLite itself makes of a value written into an INTEGER PRIMARY KEY: the stored id, or
// none when it refuses the value.
class SqliteIdColumn {
public:
    SqliteIdColumn() {
        sqlite3_open(":memory:", &db_);
        sqlite3_exec(db_, "CREATE TABLE t (id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr);
        // Prepared once and reused for each value, so the table must exist first. RETURNING hands
        // back the id after SQLite's own conversion, not the value that was bound.
        sqlite3_prepare_v2(db_, "INSERT INTO t (id) VALUES (?) RETURNING id", -1, &insert_, nullptr);
    }
    ~SqliteIdColumn() {
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    std::optional<qint64> store(const std::string &text) {
        // The length is passed explicitly so that a text with a NUL inside arrives whole, and
        // SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_bind_text(insert_, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return step();
    }
    std::optional<qint64> store(double value) {
        sqlite3_bind_double(insert_, 1, value);
        return step();
    }

private:
    // A refused value produces an error instead of a row, and the id stays empty. The reset is
    // needed before the next bind. The DELETE frees the id again: "64" and "64.0" both become 64,
    // and the second would otherwise fail as a duplicate key.
    std::optional<qint64> step() {
        std::optional<qint64> id;
        if (sqlite3_step(insert_) == SQLITE_ROW) id = sqlite3_column_int64(insert_, 0);
        sqlite3_reset(insert_);
        sqlite3_exec(db_, "DELETE FROM t", nullptr, nullptr, nullptr);
        return id;
    }
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
};

}  // namespace

TEST(ReadingRules, IntegerRule) {
    using reading::tryParseInt;
    EXPECT_EQ(tryParseInt(QVariant()), std::nullopt);
    // A null that still carries an integer type, unlike the typeless one above; neither may read
    // as 0.
    EXPECT_EQ(tryParseInt(QVariant(QMetaType(QMetaType::LongLong))), std::nullopt);
    EXPECT_EQ(tryParseInt(qlonglong(12)), 12);
    EXPECT_EQ(tryParseInt(QStringLiteral("12")), 12);
    EXPECT_EQ(tryParseInt(QStringLiteral("-3")), -3);
    EXPECT_EQ(tryParseInt(QStringLiteral("+4")), 4);
    EXPECT_EQ(tryParseInt(QStringLiteral("12a")), std::nullopt);
    EXPECT_EQ(tryParseInt(QStringLiteral("5.0")), std::nullopt);
    EXPECT_EQ(tryParseInt(QStringLiteral(" 5")), std::nullopt);
    // The type counts as well as the value: a real, a byte array and a bool are refused even where
    // a conversion would give a whole number.
    EXPECT_EQ(tryParseInt(5.0), std::nullopt);
    EXPECT_EQ(tryParseInt(QByteArray("5")), std::nullopt);
    EXPECT_EQ(tryParseInt(true), std::nullopt);
    EXPECT_EQ(tryParseInt(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(tryParseInt(QStringLiteral("-")), std::nullopt);
    EXPECT_EQ(tryParseInt(QStringLiteral("99999999999999999999")), std::nullopt);
    EXPECT_EQ(reading::intValue(QStringLiteral("x")), 0);
    EXPECT_THROW(reading::requiredInt(QVariant(), QStringLiteral("class_id")), reading::ValueReadError);
}

TEST(ReadingRules, DateTimeRule) {
    const auto parse = [](const char *t) { return reading::tryParseDateTime(QString::fromLatin1(t)); };
    // Text without an offset means local time, so the expected value is built in the machine's own
    // zone and the test holds wherever it runs.
    const QDateTime local(QDate(2026, 3, 1), QTime(8, 0), Qt::LocalTime);
    const DateTime localEight = fromQDateTime(local);
    EXPECT_EQ(parse("2026-03-01 08:00:00"), localEight);
    EXPECT_EQ(parse("2026-03-01T08:00:00"), localEight);
    EXPECT_EQ(parse("20260301T080000"), localEight);
    EXPECT_EQ(parse("2026-03-01T08:00"), localEight);
    EXPECT_EQ(parse("2026-03-01T08"), localEight);
    EXPECT_EQ(parse("2026-03-01"), fromQDateTime(QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime)));
    const DateTime utcEight = fromQDateTime(QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(parse("2026-03-01T08:00:00Z"), utcEight);
    EXPECT_EQ(parse("20260301T080000Z"), utcEight);
    // The offset is taken off to reach UTC: 10:30 at +02:30 is 08:00, and so is 03:00 at -0500
    // below.
    EXPECT_EQ(parse("2026-03-01T10:30:00+02:30"), utcEight);
    EXPECT_EQ(parse("2026-03-01T06:00:00-02"), utcEight);
    EXPECT_EQ(parse("2026-03-01T03:00:00-0500"), utcEight);
    EXPECT_EQ(parse("2026-03-01T08:00:00.123456Z"), utcEight + 123456us);
    EXPECT_EQ(parse("2026-03-01T08:00:00.5Z"), utcEight + 500ms);
    // The digits are a decimal fraction, so ,25 is 250 ms and not 25 ms.
    EXPECT_EQ(parse("2026-03-01T08:00:00,25Z"), utcEight + 250ms);
    // Nothing is trimmed or rolled over: 30 February is refused instead of becoming a day in
    // March, and one trailing newline is enough to fail.
    for (const char *bad : {"", "   ", " 2026-03-01 08:00:00", "2026-03-01 08:00:00 ", "2026-03-01 08:00:00\n",
                            "2026-03-01\n", "2026-13-01", "2026-02-30", "2026-03-01T25:00", "yesterday",
                            "2026-03-01X08:00", "2026-3-1"})
        EXPECT_EQ(parse(bad), std::nullopt) << bad;
    EXPECT_EQ(reading::tryParseDateTime(std::nullopt), std::nullopt);
}

// The id rule of the synchronisation must say exactly what SQLite will store, or a row is
// written under one id and looked for under another.
TEST(ReadingRules, StoredAsIntegerAgreesWithSqlite) {
    SqliteIdColumn sqlite;
    // The long numbers lie on both sides of the signed 64-bit limits. "3.0000000000000001" is
    // closer to 3 than a double can tell. The text with a NUL needs its length, since a plain
    // literal would end at "1".
    const std::string texts[] = {"64",   "64.0",  " 2 ",   "\t3\n", "\v3\f", "+5",      "-0",    "00012", "1e2",
                                 ".5e1", "5.",    "1.0e0", "-7.0",  "1e-400", "0x10",   "5.5",   "",      " ",
                                 "12a",  "1_000", "e5",    "5e",    ".",     "+-5",     "--5",   "Infinity",
                                 "NaN",  "inf",   "1e18",  "3.0000000000000001",       "9223372036854775807",
                                 "-9223372036854775808",   "9223372036854775808",      "-9223372036854775809",
                                 "18446744073709551616",   "9.2233720368547748e18",    "1e19",  std::string("1\0", 2),
                                 "\xd9\xa1\xd9\xa2"};
    for (const std::string &text : texts)
        EXPECT_EQ(reading::storedAsInteger(text), sqlite.store(text)) << '"' << text << '"';
    // 9223372036854775808.0 is one past the largest 64-bit integer, and 9223372036854774784.0 is
    // the nearest double below it. 9007199254740993.0 has no exact double and becomes
    // 9007199254740992.
    const double reals[] = {64.0, 64.5, -0.0, 1e19, -1e19, 9223372036854775808.0, -9223372036854775808.0,
                            9223372036854774784.0, 1e-310, 9007199254740993.0};
    for (double real : reals) EXPECT_EQ(reading::storedAsInteger(real), sqlite.store(real)) << real;
}
