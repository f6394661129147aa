/*
 * Opens a throwaway database file for each test and runs statements on it through run() and
 * transaction(), which hand a Connection to a callback. The calls are asynchronous, so waitFor()
 * both waits for the result and rethrows the failure in the test.
 */
#include "platform/sqlite/database.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace veltra::platform::sqlite;

namespace {

struct Boom : std::runtime_error {
    Boom() : std::runtime_error("boom") {}
};

// The directory must outlive the returned database, so callers declare it first and it is
// destroyed last. The table is created by onCreate, which runs because the file is new.
std::shared_ptr<Database> openTemp(const QTemporaryDir &dir) {
    OpenOptions o;
    o.version = 1;
    o.onCreate = [](Connection &c, int) { c.executeScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")); };
    NativeDatabaseFactory factory;
    return veltra::test::waitFor(factory.openDatabase(dir.filePath(QStringLiteral("t.db")), o));
}

TEST(SqliteTest, TransactionRollsBackAndKeepsTheOriginalError) {
    QTemporaryDir dir;
    auto db = openTemp(dir);
    // A failure half-way leaves nothing of the transaction behind, and the caller sees its own
    // exception type rather than a wrapper.
    EXPECT_THROW(veltra::test::waitFor(db->transaction([](Connection &c) {
                     c.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {1, QStringLiteral("a")});
                     throw Boom();
                 })),
                 Boom);
    const auto count = veltra::test::waitFor(db->run([](Connection &c) {
        return c.query(QStringLiteral("SELECT COUNT(*) AS n FROM t")).front().value(QStringLiteral("n")).toInt();
    }));
    // The INSERT had already succeeded when Boom was thrown, so a count of 0 can only come from
    // the rollback.
    EXPECT_EQ(count, 0);

    veltra::test::waitFor(db->transaction([](Connection &c) {
        // An invalid QVariant is bound as SQL NULL.
        c.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {2, QVariant()});
    }));
    const auto rows = veltra::test::waitFor(db->run([](Connection &c) { return c.query(QStringLiteral("SELECT id, v FROM t")); }));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(QStringLiteral("id")).toLongLong(), 2);
    EXPECT_TRUE(rows[0].value(QStringLiteral("v")).isNull());
    // A column that is not in the result reads as null, just like a stored NULL, so a misspelt
    // name does not show up as an error.
    EXPECT_TRUE(rows[0].value(QStringLiteral("missing")).isNull());
}

TEST(SqliteTest, WrongParameterCountAndBadSqlFail) {
    QTemporaryDir dir;
    auto db = openTemp(dir);
    // One placeholder and no values: the statement fails instead of inserting a row with an
    // unbound id.
    EXPECT_THROW(veltra::test::waitFor(db->run([](Connection &c) { return c.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {}); })),
                 SqliteError);
    EXPECT_THROW(veltra::test::waitFor(db->run([](Connection &c) { return c.query(QStringLiteral("SELEC nonsense")); })), SqliteError);
}

TEST(SqliteTest, VersionZeroIsRefused) {
    QTemporaryDir dir;
    NativeDatabaseFactory factory;
    // Default options leave the version at zero, so a caller has to choose one before opening.
    EXPECT_THROW(veltra::test::waitFor(factory.openDatabase(dir.filePath(QStringLiteral("z.db")), OpenOptions{})), std::invalid_argument);
}

}  // namespace
